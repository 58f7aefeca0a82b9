// SPDX-License-Identifier: GPL-3.0-or-later
// On-screen backend on the offscreen platform: every control shows, input reaches our events,
// values mirror both ways, modal runs, message boxes, menus, file filters and the clipboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/chart/chart.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_internal.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/controls.h"

// Fontconfig, which Qt loads, keeps a cache for the life of the process; the leak checker of the
// sanitizer build is told to leave it alone.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using qtbackend::widget_of;

// Shared fixture: Qt is started once for the whole suite on the offscreen platform, and each test
// gets a fresh top-level form "TestForm" at 40,40, 420 by 380, which TearDown releases with every
// other form the test made.
class QtBackendTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The last argument 0 keeps a platform already set in the environment; only when none is set
    // is the offscreen one chosen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // With a decimal-comma locale installed, Qt is started in it to show that printf keeps its point.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
      comma_locale = true;
      setenv("LC_NUMERIC", "de_DE.UTF-8", 1);
    }
    // The probe above changed the C library's numeric locale; putting it back to "C" means the
    // locale seen after install is what install itself leaves.
    std::setlocale(LC_NUMERIC, "C");
    // The arguments are static because QApplication keeps argc and argv by reference, so they must
    // outlive the application object.
    static int argc = 1;
    static char name[] = "test_qt";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(qtbackend::install(argc, argv));
  }
  void SetUp() override {
    int argc = 0;
    // The return value is ignored: Qt is already running from SetUpTestSuite, and the call only
    // puts this backend back in place.
    qtbackend::install(argc, nullptr);  // puts the backend back if another test replaced it
    // Owned by Application with no parent control, so the form is a top-level window; the numbers
    // are left, top, width and height.
    form = ui::make<ui::Form>(&Application, nullptr, "TestForm", 40, 40, 420, 380);
    form->SetCaption("test form");
  }
  void TearDown() override {
    // release_forms frees the forms Application owns, inner forms made by a test included, and the
    // loop turn then lets deletions posted by the frees run.
    Application.release_forms();
    QCoreApplication::processEvents();
  }
  // Shows the form and waits until the window system shows it (at once on the offscreen platform).
  void show() {
    form->Show();
    // windowHandle is read after Show, since the native window may not exist before the widget is
    // first shown; it can still be null.
    QWindow* window = widget_of(*form)->windowHandle();
    QElapsedTimer waited;
    waited.start();
    // The do-while turns the loop at least once, even with no window handle, then keeps going in
    // 50 ms slices until the window is exposed or 3 seconds have passed.
    do QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    while (window && !window->isExposed() && waited.elapsed() < 3000);
    // A last turn handles the paint and layout events that exposure itself queued.
    QCoreApplication::processEvents();
  }
  template <class W>
  W* widget(ui::Control* c) {
    // Returns null when the control's widget is not of type W, which the ASSERTs and EXPECTs then
    // catch.
    return qobject_cast<W*>(widget_of(*c));
  }
  // Sends a press and release of the button at x, y of the widget.
  static void mouse_click(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    // The global point is the widget point mapped through its parents, so handlers that read
    // screen positions see a consistent pair.
    const QPointF global = w->mapToGlobal(QPointF(at));
    // On press the button is both the cause and the held set; on release the held set is empty, as
    // after a real click.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, button, button, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
  }
  static void type_key(QWidget* w, int key, const QString& text) {
    // The text argument is what a line edit inserts; a key sent with empty text, such as Delete or
    // BackSpace, only acts as a command.
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &up);
  }
  ui::Form* form = nullptr;
  // static inline so the static SetUpTestSuite can set it and every test can read it without a
  // definition elsewhere.
  static inline bool comma_locale = false;
};

// Samples every second pixel in both directions, which is enough to tell a painted surface from a
// flat one and reads a quarter of the pixels.
int distinct_colours(const QImage& image) {
  QSet<QRgb> seen;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) seen.insert(image.pixel(x, y));
  return static_cast<int>(seen.size());
}

// Builds one control of each kind, most with a value set through the model, shows the form, and
// checks that each has a widget at its geometry, that the values reached the widgets, and that the
// picture and shape paint their colours.
TEST_F(QtBackendTest, FormWithEveryControlKindShowsAndPaints) {
  auto* label = ui::make<ui::Label>(form, form, "Label1", 8, 8, 80, 16);
  label->SetCaption("a label");
  auto* button = ui::make<ui::Button>(form, form, "Button1", 100, 4, 80, 25);
  button->SetCaption("Press");
  // The hint holds a short and a long part split by '|'; only the short part becomes the tooltip,
  // as checked below.
  button->SetHint("Press it|Runs the command");
  form->SetShowHint(true);
  ui::make<ui::Edit>(form, form, "Edit1", 190, 6, 80, 21)->SetText("12.5");
  ui::make<ui::MaskEdit>(form, form, "MaskEdit1", 280, 6, 60, 21)->SetText("7");
  ui::make<ui::CheckBox>(form, form, "CheckBox1", 8, 36, 90, 17)->SetChecked(true);
  ui::make<ui::RadioButton>(form, form, "RadioButton1", 100, 36, 90, 17)->SetChecked(true);
  auto* group = ui::make<ui::RadioGroup>(form, form, "RadioGroup1", 8, 60, 140, 70);
  group->Items().Assign({"one", "two", "three"});
  group->SetItemIndex(1);
  auto* box = ui::make<ui::GroupBox>(form, form, "GroupBox1", 156, 60, 120, 70);
  box->SetCaption("group");
  // The inner button's parent is the group box while its owner is the form, so it is found among
  // the form's components yet placed inside the box.
  ui::make<ui::Button>(form, box, "InnerButton", 10, 20, 60, 22)->SetCaption("in");
  auto* panel = ui::make<ui::Panel>(form, form, "Panel1", 284, 60, 120, 70);
  panel->SetCaption("panel");
  ui::make<ui::Bevel>(form, form, "Bevel1", 8, 134, 396, 4)->SetShape(ui::bsTopLine);
  auto* combo = ui::make<ui::ComboBox>(form, form, "ComboBox1", 8, 142, 100, 21);
  combo->Items().Assign({"alpha", "beta"});
  combo->SetItemIndex(1);
  auto* list = ui::make<ui::ListBox>(form, form, "ListBox1", 116, 142, 80, 60);
  list->Items().Assign({"x", "y", "z"});
  list->SetItemIndex(2);
  ui::make<ui::SpinEdit>(form, form, "SpinEdit1", 204, 142, 60, 21)->SetValue(5);
  ui::make<ui::UpDown>(form, form, "UpDown1", 268, 142, 17, 21);
  auto* track = ui::make<ui::TrackBar>(form, form, "TrackBar1", 290, 142, 110, 30);
  track->SetPosition(3);
  auto* scroll = ui::make<ui::ScrollBar>(form, form, "ScrollBar1", 8, 210, 200, 16);
  scroll->SetPosition(40);
  ui::make<ui::ProgressBar>(form, form, "ProgressBar1", 216, 210, 184, 16)->SetPosition(60);
  auto* shape = ui::make<ui::Shape>(form, form, "Shape1", 8, 232, 40, 40);
  shape->SetKind(ui::stCircle);
  shape->SetBrushColor(clRed);
  auto* bar = ui::make<ui::ToolBar>(form, form, "ToolBar1", 56, 232, 120, 26);
  ui::make<ui::ToolButton>(form, bar, "ToolButton1", 0, 0, 40, 24)->SetCaption("Tool");
  auto* pages = ui::make<ui::PageControl>(form, form, "PageControl1", 184, 232, 216, 80);
  // The first page is kept so a label can be put on it; pages are owned by the form and parented
  // to the page control.
  ui::TabSheet* first = pages->AddPage(form, "TabSheet1", "first");
  pages->AddPage(form, "TabSheet2", "second");
  ui::make<ui::Label>(form, first, "OnPage", 4, 4, 60, 16)->SetCaption("on page");
  auto* image = ui::make<ui::Image>(form, form, "Image1", 56, 262, 64, 40);
  auto bitmap = std::make_shared<gfx::Bitmap>(64, 40);
  bitmap->Fill(clBlue);
  image->SetPicture(bitmap);
  ui::make<ui::ChartView>(form, form, "Chart1", 128, 262, 50, 40);
  auto* status = ui::make<ui::StatusBar>(form, form, "StatusBar1", 0, 320, 404, 19);
  status->AddPanel(100, "ready");
  status->AddPanel(100, "x=1");
  show();

  QWidget* window = widget_of(*form);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "test form");
  // Every control has its widget, at the model's geometry on the client area.
  for (int i = 0; i < form->ComponentCount(); ++i) {
    // Components that are not controls are passed over; every control, labels and tab sheets too,
    // must still have a widget.
    auto* c = dynamic_cast<ui::Control*>(form->Components(i));
    if (!c) continue;
    QWidget* w = widget_of(*c);
    ASSERT_NE(w, nullptr) << c->Name();
    // Labels and tab sheets are kept out of the geometry check only; their widgets are still
    // required to exist above.
    if (dynamic_cast<ui::Label*>(c) || dynamic_cast<ui::TabSheet*>(c)) continue;
    // Model coordinates are relative to the form's client area, so each widget's geometry must
    // equal them directly, not in window coordinates.
    EXPECT_EQ(w->geometry(), QRect(c->Left(), c->Top(), c->Width(), c->Height())) << c->Name();
  }
  EXPECT_EQ(widget_of(*button)->toolTip(), "Press it");
  EXPECT_EQ(widget<QLineEdit>(form->Find<ui::Edit>("Edit1"))->text(), "12.5");
  EXPECT_EQ(widget<QCheckBox>(form->Find<ui::CheckBox>("CheckBox1"))->checkState(), Qt::Checked);
  EXPECT_EQ(widget<QComboBox>(combo)->currentText(), "beta");
  EXPECT_EQ(widget<QListWidget>(list)->currentRow(), 2);
  EXPECT_EQ(widget<QSpinBox>(form->Find<ui::Control>("SpinEdit1"))->value(), 5);
  EXPECT_EQ(widget<QSlider>(track)->value(), 3);
  EXPECT_EQ(widget<QScrollBar>(scroll)->value(), 40);
  EXPECT_EQ(widget<QTabWidget>(pages)->count(), 2);
  EXPECT_EQ(widget<QTabWidget>(pages)->tabText(1), "second");

  const QImage shot = window->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save("every_control.png"));
  // Eight or more distinct sampled colours stands for a form whose controls painted, not a blank
  // background.
  EXPECT_GE(distinct_colours(shot), 8);
  // The image control shows its bitmap, the shape its brush colour.
  QWidget* client = widget_of(*image)->parentWidget();
  const QPoint image_centre = client->mapTo(window, QPoint(56 + 32, 262 + 20));
  EXPECT_EQ(QColor(shot.pixel(image_centre)), QColor(0, 0, 255));
  const QPoint shape_centre = client->mapTo(window, QPoint(8 + 20, 232 + 20));
  EXPECT_EQ(QColor(shot.pixel(shape_centre)), QColor(255, 0, 0));

  // What the screen shows (not a fresh rendering): drawing into the bitmap shows after
  // picture_changed, and after process_messages even without it.
  auto on_screen = [window, image_centre] {
    // grabWindow reads what the screen holds, while grab() renders the widget afresh; only the
    // former shows whether the screen was updated.
    return QColor(window->screen()->grabWindow(window->winId()).toImage().pixel(image_centre));
  };
  EXPECT_EQ(on_screen(), QColor(0, 0, 255));
  // Filling the bitmap alone changes nothing on screen until picture_changed tells the image
  // control and the loop turns.
  bitmap->Fill(clLime);
  image->picture_changed();
  QCoreApplication::processEvents();
  EXPECT_EQ(on_screen(), QColor(0, 255, 0));
  // Drawing through the bitmap's canvas, with no picture_changed call, must still reach the screen
  // once process_messages runs.
  bitmap->Canvas().Brush.Color = clYellow;
  bitmap->Canvas().FillRect(gfx::TRect{0, 0, 64, 40});
  Application.process_messages();
  EXPECT_EQ(on_screen(), QColor(255, 255, 0));
}

// Checks that after install printf and scanf still use '.', writing 1.25 as "1.25" and reading
// "2.5" as 2.5; without a comma locale the checks still run, but the test is marked skipped to
// show the comma case went untried.
TEST_F(QtBackendTest, NumbersKeepTheirDecimalPointAfterInstall) {
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", 1.25);
  EXPECT_STREQ(text, "1.25");
  double read = 0;
  ASSERT_EQ(std::sscanf("2.5", "%lf", &read), 1);
  EXPECT_EQ(read, 2.5);
  if (!comma_locale) GTEST_SKIP() << "no decimal-comma locale installed; only the C locale was checked";
}

// Expects the order down, up, click, with the button code 0 for the left button, the left flag in
// the shift state, and coordinates 10,12 relative to the button, not to the form where it sits at
// 30,40.
TEST_F(QtBackendTest, MouseClickOnButtonFiresDownUpClickInControlCoordinates) {
  auto* button = ui::make<ui::Button>(form, form, "Button1", 30, 40, 80, 25);
  std::vector<std::string> seen;
  button->OnMouseDown = [&](ui::Component*, ui::MouseButton b, ui::ShiftState s, int x, int y) {
    seen.push_back("down " + std::to_string(b) + " " + std::to_string(x) + "," + std::to_string(y) +
                   (s.Contains(ui::ssLeft) ? " left" : ""));
  };
  button->OnMouseUp = [&](ui::Component*, ui::MouseButton, ui::ShiftState, int x, int y) {
    seen.push_back("up " + std::to_string(x) + "," + std::to_string(y));
  };
  button->OnClick = [&](ui::Component* sender) { seen.push_back(sender == button ? "click" : "click?"); };
  show();
  mouse_click(widget_of(*button), QPoint(10, 12));
  EXPECT_EQ(seen, (std::vector<std::string>{"down 0 10,12 left", "up 10,12", "click"}));

  seen.clear();
  // QPushButton::click emits only the clicked signal, so only OnClick fires, with no down or up.
  widget<QPushButton>(button)->click();
  EXPECT_EQ(seen, (std::vector<std::string>{"click"}));

  // A disabled button takes no input.
  seen.clear();
  button->SetEnabled(false);
  EXPECT_FALSE(widget_of(*button)->isEnabled());
  // A disabled push button ignores click(), so no handler may run.
  widget<QPushButton>(button)->click();
  EXPECT_TRUE(seen.empty());
}

// A click on the label reaches the label's OnClick, and a click on the client area reaches the
// form's OnClick and OnMouseDown with x in client coordinates, 200 here; each counts exactly one.
TEST_F(QtBackendTest, ClickOnFormAndLabelReportsOnRelease) {
  auto* label = ui::make<ui::Label>(form, form, "Label1", 20, 20, 60, 16);
  label->SetCaption("click me");
  int label_clicks = 0, form_clicks = 0, form_x = -1;
  label->OnClick = [&](ui::Component*) { ++label_clicks; };
  form->OnClick = [&](ui::Component*) { ++form_clicks; };
  form->OnMouseDown = [&](ui::Component*, ui::MouseButton, ui::ShiftState, int x, int) { form_x = x; };
  show();
  mouse_click(widget_of(*label), QPoint(5, 5));
  QWidget* client = widget_of(*label)->parentWidget();
  // The label's parent is the client area, so this point lies on the form's own surface and not on
  // any control.
  mouse_click(client, QPoint(200, 150));
  EXPECT_EQ(label_clicks, 1);
  EXPECT_EQ(form_clicks, 1);
  EXPECT_EQ(form_x, 200);
}

// Typing "a" must fire key down, key press, change and key up in that order, with the key code 65
// that Qt::Key_A carries, and leave the model's text equal to the widget's.
TEST_F(QtBackendTest, TypingIntoEditFiresKeysAndChange) {
  auto* edit = ui::make<ui::Edit>(form, form, "Edit1", 10, 10, 100, 21);
  std::vector<std::string> seen;
  edit->OnKeyDown = [&](ui::Component*, unsigned short& key, ui::ShiftState) { seen.push_back("down " + std::to_string(key)); };
  edit->OnKeyPress = [&](ui::Component*, char& key) { seen.push_back(std::string("press ") + key); };
  edit->OnKeyUp = [&](ui::Component*, unsigned short& key, ui::ShiftState) { seen.push_back("up " + std::to_string(key)); };
  edit->OnChange = [&](ui::Component*) { seen.push_back("change " + edit->Text()); };
  show();
  QLineEdit* line = widget<QLineEdit>(edit);
  line->setFocus();
  type_key(line, Qt::Key_A, "a");
  EXPECT_EQ(seen, (std::vector<std::string>{"down 65", "press a", "change a", "up 65"}));
  EXPECT_EQ(edit->Text(), "a");

  // Model -> widget, and a read-only edit refuses typing (the widget keeps the model's text).
  seen.clear();
  edit->SetText("3.25");
  EXPECT_EQ(line->text(), "3.25");
  edit->SetReadOnly(true);
  EXPECT_TRUE(line->isReadOnly());
  // MaxLength 2 is set while read-only is on and kept after read-only is turned off; inserting
  // five characters must leave "12" in both model and widget.
  edit->SetMaxLength(2);
  edit->SetReadOnly(false);
  line->setText("");
  line->insert("12345");  // typed by the user: cut to MaxLength by the control
  EXPECT_EQ(edit->Text(), "12");
  EXPECT_EQ(line->text(), "12");
}

// The key press handler edits the character in place: 0 drops it, another value replaces it.
// Typing 1, comma, x, 5 gives "1", then "1." as the comma becomes a point, x is dropped, and "1.5"
// follows.
TEST_F(QtBackendTest, KeyHandlersCanSwallowOrReplaceTypedCharacters) {
  auto* edit = ui::make<ui::Edit>(form, form, "Edit1", 10, 10, 100, 21);
  // A number field: digits pass, a comma becomes a point, anything else is dropped.
  edit->OnKeyPress = [](ui::Component*, char& key) {
    if (key == ',') key = '.';
    else if ((key < '0' || key > '9') && key != '.') key = 0;
  };
  int downs = 0;
  // With KeyPreview the form's OnKeyDown sees each key before the edit; setting Delete to 0 keeps
  // it from the edit, so the '1' at the cursor survives.
  form->SetKeyPreview(true);
  form->OnKeyDown = [&](ui::Component*, unsigned short& key, ui::ShiftState) {
    ++downs;
    if (key == ui::VK_DELETE) key = 0;  // the form takes Delete for itself
  };
  show();
  QLineEdit* line = widget<QLineEdit>(edit);
  line->setFocus();
  const std::pair<int, QString> keys[] = {{Qt::Key_1, "1"}, {Qt::Key_Comma, ","}, {Qt::Key_X, "x"}, {Qt::Key_5, "5"}};
  for (const auto& [key, text] : keys) type_key(line, key, text);
  EXPECT_EQ(edit->Text(), "1.5");
  EXPECT_EQ(line->text(), "1.5");
  line->setCursorPosition(0);
  type_key(line, Qt::Key_Delete, "");
  EXPECT_EQ(edit->Text(), "1.5");
  // Five downs: the four typed keys, the dropped x included since only its press is swallowed,
  // plus Delete.
  EXPECT_EQ(downs, 5);
}

// Drives each value control from its widget, as the user would, and checks that the model follows,
// that each handler fires the expected number of times, and that model writes go back to the
// widget.
TEST_F(QtBackendTest, UserInputOnValueControlsReachesTheModel) {
  auto* check = ui::make<ui::CheckBox>(form, form, "CheckBox1", 10, 10, 100, 17);
  // AllowGrayed makes the box three-state, so clicks cycle unchecked, checked, partial, unchecked;
  // three clicks end where they began and fire OnClick three times.
  check->SetAllowGrayed(true);
  auto* group = ui::make<ui::RadioGroup>(form, form, "RadioGroup1", 10, 30, 150, 80);
  group->Items().Assign({"a", "b", "c"});
  auto* combo = ui::make<ui::ComboBox>(form, form, "ComboBox1", 170, 10, 100, 21);
  combo->Items().Assign({"first", "second"});
  auto* list = ui::make<ui::ListBox>(form, form, "ListBox1", 170, 40, 100, 60);
  list->Items().Assign({"p", "q", "r"});
  auto* spin = ui::make<ui::SpinEdit>(form, form, "SpinEdit1", 280, 10, 60, 21);
  spin->SetMinValue(0);
  spin->SetMaxValue(10);
  auto* track = ui::make<ui::TrackBar>(form, form, "TrackBar1", 10, 120, 150, 30);
  auto* radio1 = ui::make<ui::RadioButton>(form, form, "Radio1", 280, 40, 60, 17);
  auto* radio2 = ui::make<ui::RadioButton>(form, form, "Radio2", 280, 60, 60, 17);
  int check_clicks = 0, group_clicks = 0, combo_changes = 0, list_clicks = 0, spin_changes = 0;
  check->OnClick = [&](ui::Component*) { ++check_clicks; };
  group->OnClick = [&](ui::Component*) { ++group_clicks; };
  combo->OnChange = [&](ui::Component*) { ++combo_changes; };
  list->OnClick = [&](ui::Component*) { ++list_clicks; };
  spin->OnChange = [&](ui::Component*) { ++spin_changes; };
  // A handler that sets the value again must not loop.
  int track_changes = 0;
  track->OnChange = [&](ui::Component*) {
    ++track_changes;
    if (track->Position() > 5) track->SetPosition(5);
  };
  show();

  QCheckBox* qcheck = widget<QCheckBox>(check);
  for (Qt::CheckState expected : {Qt::Checked, Qt::PartiallyChecked, Qt::Unchecked}) {
    qcheck->click();
    EXPECT_EQ(qcheck->checkState(), expected);
  }
  EXPECT_EQ(check->State(), ui::cbUnchecked);
  EXPECT_EQ(check_clicks, 3);

  auto radios = widget_of(*group)->findChildren<QRadioButton*>();
  ASSERT_EQ(radios.size(), 3);
  radios[2]->click();
  EXPECT_EQ(group->ItemIndex(), 2);
  EXPECT_TRUE(radios[2]->isChecked());
  // Clicking the checked radio leaves the index at 2, so group_clicks stays at 1 from the first
  // click only.
  radios[2]->click();  // clicking the checked one keeps it checked
  EXPECT_TRUE(radios[2]->isChecked());
  EXPECT_EQ(group_clicks, 1);
  // A model write moves the check in the widget too, clearing the old button.
  group->SetItemIndex(0);
  EXPECT_TRUE(radios[0]->isChecked());
  EXPECT_FALSE(radios[2]->isChecked());

  // Both radio buttons share the form as parent, so they act as one set: checking the second
  // unchecks the first in the model and the widget.
  widget<QRadioButton>(radio1)->click();
  widget<QRadioButton>(radio2)->click();
  EXPECT_FALSE(radio1->Checked());
  EXPECT_FALSE(widget<QRadioButton>(radio1)->isChecked());
  EXPECT_TRUE(radio2->Checked());

  QComboBox* qcombo = widget<QComboBox>(combo);
  // Emitting activated stands for a user pick from the list; the index, the text and one OnChange
  // must follow.
  emit qcombo->activated(1);
  EXPECT_EQ(combo->ItemIndex(), 1);
  EXPECT_EQ(combo->Text(), "second");
  EXPECT_EQ(combo_changes, 1);
  // Setting a text that is no item must show as the current text rather than be rejected.
  combo->SetText("free text");  // a text that is no item
  EXPECT_EQ(qcombo->currentText(), "free text");

  QListWidget* qlist = widget<QListWidget>(list);
  const QRect row1 = qlist->visualItemRect(qlist->item(1));
  // List rows are drawn in the viewport, so the click goes there at the centre of row 1 in
  // viewport coordinates.
  mouse_click(qlist->viewport(), row1.center());
  EXPECT_EQ(list->ItemIndex(), 1);
  EXPECT_TRUE(list->Selected(1));
  EXPECT_EQ(list_clicks, 1);

  QSpinBox* qspin = widget<QSpinBox>(spin);
  // From the minimum 0 one step up gives 1 and one OnChange.
  qspin->stepUp();
  EXPECT_EQ(spin->Value(), 1);
  EXPECT_EQ(spin_changes, 1);
  // 99 is above MaxValue 10, so the control stores 10 and the widget shows 10.
  spin->SetValue(99);  // clamped by the control, mirrored to the widget
  EXPECT_EQ(qspin->value(), 10);
  // Typed text reaches the control as typed: "2.7" is not dropped to "27", so its reader can
  // refuse it.
  qspin->findChild<QLineEdit*>()->selectAll();
  // Key code 0 with text sends only characters; the text reaches the control unparsed so its
  // reader can decide about "2.7".
  for (const char* key : {"2", ".", "7"}) type_key(qspin, 0, key);
  EXPECT_EQ(spin->Text(), "2.7");
  // Emptied with BackSpace and typed again, the box holds what was typed: the control's value of
  // the empty text was written back into the box while typing ("12" became "120").
  qspin->findChild<QLineEdit*>()->selectAll();
  type_key(qspin, Qt::Key_Backspace, "");
  for (const char* key : {"1", "2"}) type_key(qspin, 0, key);
  EXPECT_EQ(spin->Text(), "12");
  EXPECT_EQ(qspin->findChild<QLineEdit*>()->text(), "12");

  // setValue(9) fires OnChange, whose SetPosition(5) fires it once more with position 5; 5 is not
  // above 5, so the handler stops there: two calls, position 5 in model and widget.
  widget<QSlider>(track)->setValue(9);
  EXPECT_EQ(track->Position(), 5);
  EXPECT_EQ(widget<QSlider>(track)->value(), 5);
  EXPECT_EQ(track_changes, 2);
}

// LargeChange 10 sets the page step: the first page down goes from 0 to 10, kept; the second asks
// for 20 and the handler cuts it to 15, which model and widget then hold.
TEST_F(QtBackendTest, ScrollBarAndPagesFollowTheModelsRules) {
  auto* scroll = ui::make<ui::ScrollBar>(form, form, "ScrollBar1", 10, 10, 200, 16);
  scroll->SetLargeChange(10);
  std::vector<int> codes;
  scroll->OnScroll = [&](ui::Component*, ui::ScrollCode code, int& pos) {
    codes.push_back(code);
    if (pos > 15) pos = 15;  // the handler may change the position
  };
  auto* pages = ui::make<ui::PageControl>(form, form, "PageControl1", 10, 40, 200, 100);
  pages->AddPage(form, "TabSheet1", "one");
  pages->AddPage(form, "TabSheet2", "two");
  pages->AddPage(form, "TabSheet3", "three");
  bool allow = true;
  int page_changes = 0;
  // OnChanging can veto a user's change of page: with allow false the tab goes back to page 2.
  pages->OnChanging = [&](ui::Component*, bool& ok) { ok = allow; };
  pages->OnChange = [&](ui::Component*) { ++page_changes; };
  show();

  QScrollBar* bar = widget<QScrollBar>(scroll);
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(codes, (std::vector<int>{ui::scPageDown, ui::scPageDown}));
  EXPECT_EQ(scroll->Position(), 15);
  EXPECT_EQ(bar->value(), 15);

  QTabWidget* tabs = widget<QTabWidget>(pages);
  tabs->setCurrentIndex(2);
  EXPECT_EQ(pages->ActivePageIndex(), 2);
  EXPECT_EQ(page_changes, 1);
  allow = false;
  tabs->setCurrentIndex(0);  // refused: the tab goes back
  EXPECT_EQ(pages->ActivePageIndex(), 2);
  EXPECT_EQ(tabs->currentIndex(), 2);
  // With allow still false, the model's own SetActivePageIndex moves the tab to 1, so the veto
  // applies to widget-driven changes only.
  pages->SetActivePageIndex(1);
  EXPECT_EQ(tabs->currentIndex(), 1);
  pages->Pages(0)->SetCaption("renamed");
  EXPECT_EQ(tabs->tabText(0), "renamed");
}

// ShowModal blocks in its own loop, so timers drive it: the first fires inside the outer run,
// checks the form is application-modal and clicks Inner; Inner starts a nested run that YesButton
// ends with mrYes; a new timer then clicks OkButton, ending the outer run with mrOk and hiding the
// form.
TEST_F(QtBackendTest, ModalRunsEndOnModalResultAndNest) {
  auto* ok = ui::make<ui::Button>(form, form, "OkButton", 10, 10, 75, 25);
  ok->SetModalResult(ui::mrOk);
  auto* open_inner = ui::make<ui::Button>(form, form, "Inner", 100, 10, 75, 25);
  auto* inner = ui::make<ui::Form>(&Application, nullptr, "InnerForm", 100, 100, 200, 120);
  auto* yes = ui::make<ui::Button>(inner, inner, "YesButton", 10, 10, 75, 25);
  yes->SetModalResult(ui::mrYes);
  int inner_result = 0;
  open_inner->OnClick = [&](ui::Component*) {
    QTimer::singleShot(20, [&] { widget<QPushButton>(yes)->click(); });
    // The nested run returns here only after YesButton's ModalResult ended it; the outer run is
    // still going.
    inner_result = inner->ShowModal();
    // The outer run goes on after the inner one ended.
    QTimer::singleShot(20, [&] { widget<QPushButton>(ok)->click(); });
  };
  QTimer::singleShot(20, [&] {
    EXPECT_EQ(widget_of(*form)->windowModality(), Qt::ApplicationModal);
    widget<QPushButton>(open_inner)->click();
  });
  EXPECT_EQ(form->ShowModal(), ui::mrOk);
  EXPECT_EQ(inner_result, ui::mrYes);
  EXPECT_FALSE(form->Visible());
  EXPECT_FALSE(widget_of(*form) && widget_of(*form)->isVisible());
}

TEST_F(QtBackendTest, ClosingTheWindowAsksTheFormAndCancelsTheRun) {
  int queries = 0;
  // close() on the widget goes through the form's close query, the same path as a user closing the
  // window.
  auto close_window = [this] { widget_of(*form)->close(); };
  // The first close is refused; the user closes again once the refusal is seen. (Two closes timed
  // in advance may fall into one turn of a busy machine's loop and count as one.)
  form->OnCloseQuery = [&](ui::Component*, bool& can_close) {
    // The first query answers no and sets up a second close; the second answers yes, so exactly
    // two queries happen and the run ends with mrCancel.
    can_close = ++queries > 1;
    if (!can_close) QTimer::singleShot(20, close_window);
  };
  QTimer::singleShot(20, close_window);
  EXPECT_EQ(form->ShowModal(), ui::mrCancel);
  EXPECT_EQ(queries, 2);

  // A modeless form hides on close; with caFree it is released.
  form->OnCloseQuery = nullptr;
  show();
  // Closing a shown, modeless form hides it; the model's Visible turns false.
  widget_of(*form)->close();
  EXPECT_FALSE(form->Visible());
}

// Return in the edit presses the default button, whose mrOk ends the run; Escape presses the
// cancel button, giving mrCancel.
TEST_F(QtBackendTest, EnterPressesTheDefaultButtonAndEscapeTheCancelButton) {
  auto* edit = ui::make<ui::Edit>(form, form, "Edit1", 10, 10, 100, 21);
  auto* ok = ui::make<ui::Button>(form, form, "OkButton", 10, 40, 75, 25);
  ok->SetModalResult(ui::mrOk);
  ok->SetDefault(true);
  auto* cancel = ui::make<ui::Button>(form, form, "CancelButton", 100, 40, 75, 25);
  cancel->SetModalResult(ui::mrCancel);
  cancel->SetCancel(true);
  const std::pair<int, int> cases[] = {{Qt::Key_Return, ui::mrOk}, {Qt::Key_Escape, ui::mrCancel}};
  for (auto [key, expected] : cases) {
    // The init-capture copies key, because a structured binding cannot be captured by a lambda
    // before C++20; the text "\r" or "\x1b" goes with the key.
    QTimer::singleShot(20, [&, key = key] { type_key(widget_of(*edit), key, key == Qt::Key_Return ? "\r" : "\x1b"); });
    EXPECT_EQ(form->ShowModal(), expected);
  }
}

// A click handler frees the label and makes a new edit while the form runs modally; after the run
// the label's widget must be gone and the new edit must show its text.
TEST_F(QtBackendTest, ControlsMadeOrFreedWhileShownFollowAtOnce) {
  auto* label = ui::make<ui::Label>(form, form, "Label1", 10, 10, 60, 16);
  auto* button = ui::make<ui::Button>(form, form, "Button1", 10, 40, 75, 25);
  show();
  // QPointer turns null when the widget it watches is destroyed, so it shows whether the label's
  // widget was really deleted.
  QPointer<QWidget> label_widget = widget_of(*label);
  ASSERT_TRUE(label_widget);
  // A handler frees another control and makes a new one, while its own button is being clicked.
  button->OnClick = [&](ui::Component*) {
    label->Free();
    ui::make<ui::Edit>(form, form, "Edit1", 10, 70, 80, 21)->SetText("new");
    form->SetModalResult(ui::mrOk);
  };
  QTimer::singleShot(20, [&] { widget<QPushButton>(button)->click(); });
  // Hidden first, so ShowModal starts from a hidden form.
  form->Hide();
  EXPECT_EQ(form->ShowModal(), ui::mrOk);
  // Runs posted deferred deletions at once, so a widget freed with deleteLater is gone before the
  // check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(label_widget);
  show();
  auto edits = widget_of(*form)->findChildren<QLineEdit*>();
  ASSERT_EQ(edits.size(), 1);
  EXPECT_EQ(edits[0]->text(), "new");
}

// Checks that SetPosition on a progress bar and Repaint on a label reach the screen at once, with
// no event loop turned between the call and the screen read.
TEST_F(QtBackendTest, ProgressBarAndRepaintShowAtOnceWithoutALoop) {
  auto* progress = ui::make<ui::ProgressBar>(form, form, "ProgressBar1", 10, 10, 200, 16);
  auto* label = ui::make<ui::Label>(form, form, "await", 10, 40, 200, 16);
  label->SetColor(clWhite);
  show();
  QWidget* window = widget_of(*form);
  auto on_screen = [window](QWidget* w, QPoint at) {
    return QColor(window->screen()->grabWindow(window->winId()).toImage().pixel(w->mapTo(window, at)));
  };
  // 190,8 lies near the right end of the 200-wide bar, which is empty at position 0 and filled at
  // 100.
  const QPoint near_end(190, 8);
  const QColor empty = on_screen(widget_of(*progress), near_end);
  progress->SetPosition(100);  // no event loop runs between these lines
  EXPECT_NE(on_screen(widget_of(*progress), near_end), empty);
  label->SetColor(clRed);
  label->Repaint();
  // 150,8 is inside the 200-wide label yet past its caption, so the pixel shows the background
  // colour red.
  EXPECT_EQ(on_screen(widget_of(*label), QPoint(150, 8)), QColor(255, 0, 0));
}

// Showing the form must paint it and run OnPaint at least once; Repaint must then run it exactly
// once more, at once.
TEST_F(QtBackendTest, PaintingTheFormRunsOnPaint) {
  int paints = 0;
  form->OnPaint = [&](ui::Component*) { ++paints; };
  show();
  QCoreApplication::processEvents();
  EXPECT_GE(paints, 1);
  const int before = paints;
  form->Repaint();  // at once, not at the next turn of the loop
  EXPECT_EQ(paints, before + 1);
}

// Answers the next file dialog with `act`; a dialog still open afterwards is cancelled, so a
// wrong answer fails the test instead of hanging it.
void answer_file_dialog(std::function<void(QFileDialog&)> act) {
  // The dialog runs its own modal loop, so the answer comes from a timer, 50 ms later, that finds
  // it as the active modal widget.
  QTimer::singleShot(50, [act = std::move(act)] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      ADD_FAILURE() << "no file dialog is open";
      return;
    }
    act(*dialog);
    // A dialog still visible after act did not take the answer; rejecting it ends Execute, so the
    // test fails instead of waiting.
    if (dialog->isVisible()) {
      ADD_FAILURE() << "the file dialog did not take the answer";
      dialog->reject();
    }
  });
}

// Types a name into the dialog's name field and presses its accept button.
void choose_name(QFileDialog& dialog, const QString& name) {
  // The name field is found by its object name in Qt's widget-based file dialog; a null result
  // fails the test.
  auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(edit, nullptr);
  edit->setText(name);
  static_cast<QDialog&>(dialog).accept();
}

TEST_F(QtBackendTest, FileDialogsTranslateTheirSettings) {
  // Creates data.tif in the working folder so the open dialog has an existing file to accept.
  std::ofstream("data.tif") << "x";
  const std::filesystem::path here = std::filesystem::current_path();
  ui::OpenDialog open(form);
  open.SetFilter("T32 files|*.tif|all|*.*");
  // FilterIndex counts from 1, so 2 chooses "all", shown as the second name filter.
  open.SetFilterIndex(2);
  open.SetInitialDir(here.string());
  open.SetTitle("pick an image");
  QStringList shown;
  QString title, selected_filter;
  answer_file_dialog([&](QFileDialog& dialog) {
    shown = dialog.nameFilters();
    title = dialog.windowTitle();
    selected_filter = dialog.selectedNameFilter();
    // The user switches to the first filter, so FilterIndex must read 1 after Execute.
    dialog.selectNameFilter(shown.value(0));
    choose_name(dialog, "data.tif");
  });
  ASSERT_TRUE(open.Execute());
  EXPECT_EQ(shown, (QStringList{"T32 files (*.tif *.TIF *.tiff *.TIFF)", "all (*)"}));
  EXPECT_EQ(title, "pick an image");
  EXPECT_EQ(selected_filter, "all (*)");
  EXPECT_EQ(open.FilterIndex(), 1);
  // FileName is the full path in the start folder, not the bare name typed.
  EXPECT_EQ(std::filesystem::path(open.FileName()), here / "data.tif");

  // Saving: the default extension is added, an existing file is not asked about without the option.
  ui::SaveDialog save(form);
  // DefaultExt "tif" is added to "data" to give data.tif; that file exists, and with no overwrite
  // option set no question is asked.
  save.SetDefaultExt("tif");
  save.SetInitialDir(here.string());
  answer_file_dialog([](QFileDialog& dialog) { choose_name(dialog, "data"); });
  ASSERT_TRUE(save.Execute());
  EXPECT_EQ(std::filesystem::path(save.FileName()), here / "data.tif");

  // Cancelled: false, and the dialog keeps what it had.
  answer_file_dialog([](QFileDialog& dialog) { dialog.reject(); });
  EXPECT_FALSE(open.Execute());
  EXPECT_EQ(std::filesystem::path(open.FileName()), here / "data.tif");
}

// A dialog without a start folder opens in the working folder although Qt remembers another one
// (as it does across runs), and later ones where the last one of the run was left.
TEST_F(QtBackendTest, DialogsWithoutStartFolderOpenInTheWorkingFolderThenWhereTheLastWasLeft) {
  namespace fs = std::filesystem;
  const fs::path here = fs::current_path();
  fs::create_directory("elsewhere");
  fs::create_directory("sub");
  std::ofstream("sub/x.tif") << "x";
  {
    // A throwaway dialog, destroyed at the end of the block, moved to "elsewhere", so Qt holds a
    // remembered folder other than the working one.
    QFileDialog remembered;
    remembered.setOption(QFileDialog::DontUseNativeDialog);
    remembered.setDirectory(qtbackend::qstr((here / "elsewhere").string()));
  }
  ui::OpenDialog open(form);
  QString first, second;
  // The first dialog must open in the working folder despite that; the user then moves to "sub"
  // and picks x.tif.
  answer_file_dialog([&](QFileDialog& dialog) {
    first = dialog.directory().absolutePath();
    dialog.setDirectory(qtbackend::qstr((here / "sub").string()));
    choose_name(dialog, "x.tif");
  });
  ASSERT_TRUE(open.Execute());
  EXPECT_EQ(qtbackend::utf8(first), here.string());
  EXPECT_EQ(fs::path(open.FileName()), here / "sub" / "x.tif");
  ui::OpenDialog next(form);
  // The next dialog, with no start folder, must open in "sub", where the previous one was left.
  answer_file_dialog([&](QFileDialog& dialog) {
    second = dialog.directory().absolutePath();
    dialog.reject();
  });
  EXPECT_FALSE(next.Execute());
  EXPECT_EQ(qtbackend::utf8(second), (here / "sub").string());
}

// ShowModal on the main form runs the program's main loop: the form stays non-modal, a tool window
// shown during the run takes clicks, and closing the main form ends the run with mrCancel.
TEST_F(QtBackendTest, MainWindowRunIsTheLoopAndClosingItEndsIt) {
  Application.set_main_form(form);
  auto* tool = ui::make<ui::Form>(&Application, nullptr, "ToolForm", 500, 40, 200, 100);
  auto* button = ui::make<ui::Button>(tool, tool, "Button1", 10, 10, 75, 25);
  int clicks = 0;
  button->OnClick = [&](ui::Component*) { ++clicks; };
  Qt::WindowModality modality = Qt::ApplicationModal;
  QTimer::singleShot(20, [&] {
    modality = widget_of(*form)->windowModality();
    tool->Show();  // a modeless window stays usable during the main run
    widget<QPushButton>(button)->click();
    widget_of(*form)->close();
  });
  EXPECT_EQ(form->ShowModal(), ui::mrCancel);
  EXPECT_EQ(modality, Qt::NonModal);
  EXPECT_EQ(clicks, 1);
}

// Resizing the window must reach ClientWidth, ClientHeight and OnResize; writing ClientWidth must
// resize the widget.
TEST_F(QtBackendTest, UserResizeReachesTheForm) {
  int resizes = 0;
  form->OnResize = [&](ui::Component*) { ++resizes; };
  show();
  QWidget* window = widget_of(*form);
  EXPECT_EQ(window->size(), QSize(form->ClientWidth(), form->ClientHeight()));
  window->resize(500, 300);
  QCoreApplication::processEvents();
  EXPECT_EQ(form->ClientWidth(), 500);
  EXPECT_EQ(form->ClientHeight(), 300);
  EXPECT_GE(resizes, 1);
  form->SetClientWidth(250);
  EXPECT_EQ(window->width(), 250);
}

// A status bar and a tool bar made with no geometry dock along the bottom and top edges at full
// client width, and follow a later width change.
TEST_F(QtBackendTest, BarsGivenNoSizeDockAlongTheFormEdges) {
  auto* status = new ui::StatusBar(form);
  status->AddPanel(80, "ready");
  auto* tools = new ui::ToolBar(form);
  show();
  QWidget* client = widget_of(*status)->parentWidget();
  const QRect bottom = widget_of(*status)->geometry(), top = widget_of(*tools)->geometry();
  // QRect bottom() is inclusive, so a bar reaching the client's last row has bottom equal to
  // height minus 1.
  EXPECT_EQ(bottom.bottom(), client->height() - 1);
  EXPECT_EQ(bottom.width(), client->width());
  EXPECT_EQ(top.top(), 0);
  EXPECT_EQ(top.width(), client->width());
  form->SetClientWidth(300);
  QCoreApplication::processEvents();
  EXPECT_EQ(widget_of(*status)->width(), 300);
}

// Each row gives the buttons asked for, the one the user presses and the modal result message_box
// must return; each box must also show the text unchanged, line break included.
TEST_F(QtBackendTest, MessageBoxButtonsMapToModalResults) {
  struct Case {
    int buttons;
    QMessageBox::StandardButton press;
    int expected;
  };
  const Case cases[] = {
      {ui::mbOk, QMessageBox::Ok, ui::mrOk},
      {ui::mbOkCancel, QMessageBox::Cancel, ui::mrCancel},
      {ui::mbYesNo, QMessageBox::Yes, ui::mrYes},
      {ui::mbYesNo, QMessageBox::No, ui::mrNo},
      {ui::mbYesNoCancel, QMessageBox::Cancel, ui::mrCancel},
  };
  for (const Case& c : cases) {
    QString text;
    // A 10 ms timer fires inside the box's modal loop, finds it as the active modal widget and
    // clicks the chosen standard button.
    QTimer::singleShot(10, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      text = box->text();
      ASSERT_NE(box->button(c.press), nullptr);
      box->button(c.press)->click();
    });
    EXPECT_EQ(Application.message_box("line one\nline two", "guarda", c.buttons), c.expected);
    EXPECT_EQ(text, "line one\nline two");
  }
}

// Return pressed in a message box must close the box with mrOk and must not reach the form below
// it: neither its default button nor its KeyPreview key handler fires.
TEST_F(QtBackendTest, KeysInAMessageBoxStayOutOfTheFormBelow) {
  auto* ok = ui::make<ui::Button>(form, form, "OkButton", 10, 10, 75, 25);
  ok->SetDefault(true);
  int form_clicks = 0, form_keys = 0;
  ok->OnClick = [&](ui::Component*) { ++form_clicks; };
  form->SetKeyPreview(true);
  form->OnKeyDown = [&](ui::Component*, unsigned short&, ui::ShiftState) { ++form_keys; };
  show();
  // Makes the form the active window first, so the box opens over an active form whose default
  // button could take Return.
  QApplication::setActiveWindow(widget_of(*form));
  QTimer::singleShot(20, [] {
    QWidget* box = QApplication::activeModalWidget();
    ASSERT_NE(box, nullptr);
    // The key goes to the box's focused widget when there is one, else to the box.
    QWidget* target = box->focusWidget() ? box->focusWidget() : box;
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(target, &enter);
  });
  EXPECT_EQ(Application.message_box("sure?", "guarda", ui::mbOk), ui::mrOk);
  EXPECT_EQ(form_clicks, 0);
  EXPECT_EQ(form_keys, 0);
}

TEST_F(QtBackendTest, MainMenuMirrorsItemsAndRunsCommands) {
  auto* menu = new ui::MainMenu(form);
  int opened = 0;
  // Each row gives name, caption, handler and child rows; caption "-" makes a separator, so File
  // holds Open, a separator and Exit.
  menu->add_rows({{"File1", "&File", nullptr, {{"Open1", "&Open", [&](ui::Component*) { ++opened; }},
                                               {"N1", "-"},
                                               {"Exit1", "E&xit"}}}});
  form->SetMenu(menu);
  show();
  auto* bar = widget_of(*form)->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->actions().size(), 1);
  QMenu* file = bar->actions()[0]->menu();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->actions().size(), 3);
  EXPECT_EQ(file->actions()[0]->text(), "&Open");
  EXPECT_TRUE(file->actions()[1]->isSeparator());
  file->actions()[0]->trigger();
  EXPECT_EQ(opened, 1);

  ui::MenuItem* open = menu->find_item("Open1");
  // Enabled and Checked written to a menu item show in its action at once.
  open->SetEnabled(false);
  EXPECT_FALSE(file->actions()[0]->isEnabled());
  open->SetChecked(true);
  EXPECT_TRUE(file->actions()[0]->isChecked());
  // A new item appears after the bar is rebuilt at the next turn of the loop.
  menu->add_rows({{"Save1", "&Save"}}, menu->find_item("File1"));
  QCoreApplication::processEvents();
  // The rebuild can replace the QMenu object, so the old pointer is not reused.
  file = bar->actions()[0]->menu();
  ASSERT_EQ(file->actions().size(), 4);
  EXPECT_EQ(file->actions()[3]->text(), "&Save");
}

// A right click on the image opens its popup in a loop of its own; a timer picks the first item
// with Down and Return, whose handler records PopupComponent, which must be the image.
TEST_F(QtBackendTest, RightClickOpensPopupOnTheControl) {
  auto* image = ui::make<ui::Image>(form, form, "Image1", 10, 10, 100, 80);
  auto* popup = new ui::PopupMenu(form);
  ui::Component* source = nullptr;
  popup->add_rows({{"Copy1", "Copy", [&](ui::Component*) { source = popup->PopupComponent(); }}});
  image->SetPopupMenu(popup);
  show();
  QTimer::singleShot(20, [] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(menu, &down);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(menu, &enter);
  });
  mouse_click(widget_of(*image), QPoint(20, 20), Qt::RightButton);
  EXPECT_EQ(source, image);
}

// The view paints the chart, takes its width, repaints after a series change, and passes a drag to
// the chart as a zoom while firing its own OnMouseDown once.
TEST_F(QtBackendTest, ChartViewShowsTheChartAndPassesMouseToIt) {
  auto* view = ui::make<ui::ChartView>(form, form, "Chart1", 10, 10, 300, 200);
  auto chart = std::make_shared<chart::Chart>();
  chart::LineSeries series;
  series.SeriesColor = clRed;
  // The chart holds the address of a local series, so the series must stay alive as long as the
  // chart draws it.
  chart->AddSeries(&series);
  for (int i = 0; i < 20; ++i) series.AddXY(i, i * i);
  view->SetChart(chart);
  int downs = 0;
  view->OnMouseDown = [&](ui::Component*, ui::MouseButton, ui::ShiftState, int, int) { ++downs; };
  show();
  QWidget* w = widget_of(*view);
  const QImage before = w->grab().toImage();
  EXPECT_GE(distinct_colours(before), 3);
  // The chart takes the view's width, 300.
  EXPECT_EQ(chart->Width, 300);
  // A change of the series repaints the view.
  series.SeriesColor = clBlue;
  series.AddXY(20, 0);
  QCoreApplication::processEvents();
  EXPECT_NE(w->grab().toImage(), before);

  // A drag down and to the right zooms the chart; the view's own events fire as well.
  const gfx::TRect plot = chart->ChartRect();
  // Both points lie inside the plot rectangle, the second down and to the right of the first,
  // which is the drag the chart reads as a zoom.
  const QPoint from(plot.Left + 10, plot.Top + 10), to(plot.Left + 80, plot.Top + 80);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), w->mapToGlobal(QPointF(from)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  // During the move no button changes, yet the left one is still held.
  QMouseEvent move(QEvent::MouseMove, QPointF(to), w->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(w, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(to), w->mapToGlobal(QPointF(to)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
  EXPECT_TRUE(chart->Zoomed());
  EXPECT_EQ(downs, 1);
  // series is declared after chart and so is destroyed first; removing it here leaves the chart
  // with no pointer to it.
  chart->RemoveAllSeries();
}

// Filter strings are pairs of description and patterns split by '|'. Each extension gets its
// upper-case twin, .tif also brings .tiff, *.* becomes *, an entry with no pattern matches
// everything, and an empty string gives no filters.
TEST(QtFilters, FilterStringsBecomeNameFilters) {
  struct Case {
    std::string filter;
    QStringList expected;
  };
  const Case cases[] = {
      {"T32 image (*.tif)|*.tif", {"T32 image (*.tif) (*.tif *.TIF *.tiff *.TIFF)"}},
      {"text|*.txt;*.dat|all|*.*", {"text (*.txt *.TXT *.dat *.DAT)", "all (*)"}},
      // The readers take ".tiff" for ".tif".
      {"tiff 8/16 bits|*.tif|export to bitmap|*.bmp",
       {"tiff 8/16 bits (*.tif *.TIF *.tiff *.TIFF)", "export to bitmap (*.bmp *.BMP)"}},
      {"odd entry", {"odd entry (*)"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(qtbackend::name_filters(c.filter), c.expected) << c.filter;
}

// A bitmap converted to a QImage and back keeps every pixel; with transparency asked, pixels of
// the bitmap's transparent colour, that of the bottom-left pixel, get alpha 0 and the rest stay
// opaque.
TEST(QtConvert, BitmapsAndColoursKeepTheirChannels) {
  gfx::Bitmap bitmap(3, 2);
  bitmap.SetPixel(0, 0, clRed);
  bitmap.SetPixel(1, 0, clBlue);
  bitmap.SetPixel(2, 1, gfx::RGB(10, 20, 30));
  const QImage image = qtbackend::to_qimage(bitmap);
  EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(255, 0, 0));
  EXPECT_EQ(QColor(image.pixel(1, 0)), QColor(0, 0, 255));
  EXPECT_EQ(QColor(image.pixel(2, 1)), QColor(10, 20, 30));
  const gfx::Bitmap back = qtbackend::from_qimage(image);
  ASSERT_EQ(back.Width(), 3);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(back.GetPixel(x, y), bitmap.GetPixel(x, y));
  // The transparent colour (bottom-left pixel) gets alpha 0 when asked.
  bitmap.Transparent = true;
  const QImage see_through = qtbackend::to_qimage(bitmap, true);
  // Pixel 0,1 is the bottom-left one and was never set, so it carries the transparent colour; the
  // red pixel at 0,0 stays fully opaque.
  EXPECT_EQ(qAlpha(see_through.pixel(0, 1)), 0);
  EXPECT_EQ(qAlpha(see_through.pixel(0, 0)), 255);
  // A colour value taken to QColor and back must come back the same.
  EXPECT_EQ(qtbackend::from_qcolor(qtbackend::to_qcolor(0x123456)), 0x123456);
}

// With the backend installed, the clipboard goes through the system clipboard: text set through it
// is seen by Qt and read back, and a 4 by 3 yellow bitmap keeps its size and colour.
TEST_F(QtBackendTest, ClipboardGoesThroughTheSystemClipboard) {
  // A null hook would mean the clipboard did not use the backend, so the rest of the test would
  // not reach Qt.
  ASSERT_NE(ui::clipboard().hook(), nullptr);
  ui::clipboard().set_text("a = 1.5");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "a = 1.5");
  EXPECT_EQ(ui::clipboard().AsText(), "a = 1.5");
  gfx::Bitmap bitmap(4, 3);
  bitmap.Fill(clYellow);
  ui::clipboard().Assign(bitmap);
  gfx::Bitmap back;
  ASSERT_TRUE(ui::clipboard().GetBitmap(back));
  EXPECT_EQ(back.Width(), 4);
  EXPECT_EQ(back.GetPixel(3, 2), clYellow);
}

}  // namespace
