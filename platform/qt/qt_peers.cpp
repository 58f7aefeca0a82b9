// SPDX-License-Identifier: GPL-3.0-or-later
// The widget of each kind of control, and the mirroring of the control's properties into it.
// Every apply_* reads the model and sets the widget under the Syncing guard, so no widget signal
// comes back as user input.
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <qdrawutil.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/qt/qt_internal.h"

#include "platform/chart/chart.h"

namespace qtbackend {

namespace {
// A spin box whose arrows (buttons, keys, wheel) go to the model as steps rather than as values.
class ArrowSpinBox : public QSpinBox {
 public:
  using QSpinBox::QSpinBox;
  // When set, on_step takes over the arrows: stepBy calls it once per step with the direction, so
  // three wheel notches up give three calls with true, and the box's value changes only through
  // the model being mirrored back.
  std::function<void(bool)> on_step;
  void stepBy(int steps) override {
    if (!on_step) {
      QSpinBox::stepBy(steps);
      return;
    }
    for (int k = 0; k < std::abs(steps); k++) on_step(steps > 0);
  }
  // Every key typed stays in the box ("2.7" is not read as 27): the model gets the text as typed
  // and the one who reads it refuses what is no whole number.
  QValidator::State validate(QString& text, int& pos) const override {
    const QValidator::State s = QSpinBox::validate(text, pos);
    return s == QValidator::Invalid ? QValidator::Intermediate : s;
  }
  QLineEdit* editor() const { return lineEdit(); }
};
}  // namespace

namespace {

// The first matching cast wins, so a type tested earlier takes precedence; a CheckListBox comes
// out as List and is told apart later by its own cast. Controls of no listed type become Plain.
Kind kind_of(ui::Control& c) {
  if (dynamic_cast<ui::Form*>(&c)) return Kind::Form;
  if (dynamic_cast<ui::TabSheet*>(&c)) return Kind::Sheet;
  if (dynamic_cast<ui::PageControl*>(&c)) return Kind::Pages;
  if (dynamic_cast<ui::RadioGroup*>(&c)) return Kind::RadioGroup;
  if (dynamic_cast<ui::GroupBox*>(&c)) return Kind::GroupBox;
  if (dynamic_cast<ui::Panel*>(&c)) return Kind::Panel;
  if (dynamic_cast<ui::ToolBar*>(&c)) return Kind::ToolBar;
  if (dynamic_cast<ui::Button*>(&c)) return Kind::Button;
  if (dynamic_cast<ui::CheckBox*>(&c)) return Kind::CheckBox;
  if (dynamic_cast<ui::RadioButton*>(&c)) return Kind::Radio;
  if (dynamic_cast<ui::Edit*>(&c)) return Kind::Edit;
  if (dynamic_cast<ui::Memo*>(&c)) return Kind::Memo;
  if (dynamic_cast<ui::Label*>(&c)) return Kind::Label;
  if (dynamic_cast<ui::Bevel*>(&c)) return Kind::Bevel;
  if (dynamic_cast<ui::ComboBox*>(&c)) return Kind::Combo;
  if (dynamic_cast<ui::ListBox*>(&c)) return Kind::List;
  if (dynamic_cast<ui::SpinEdit*>(&c)) return Kind::Spin;
  if (dynamic_cast<ui::UpDown*>(&c)) return Kind::UpDown;
  if (dynamic_cast<ui::TrackBar*>(&c)) return Kind::Track;
  if (dynamic_cast<ui::ScrollBar*>(&c)) return Kind::Scroll;
  if (dynamic_cast<ui::ProgressBar*>(&c)) return Kind::Progress;
  if (dynamic_cast<ui::Shape*>(&c)) return Kind::Shape;
  if (dynamic_cast<ui::StatusBar*>(&c)) return Kind::Status;
  if (dynamic_cast<ui::ToolButton*>(&c)) return Kind::ToolButton;
  if (dynamic_cast<ui::Image*>(&c)) return Kind::Image;
  if (dynamic_cast<ui::ChartView*>(&c)) return Kind::Chart;
  if (dynamic_cast<ui::StringGrid*>(&c)) return Kind::Grid;
  if (dynamic_cast<ui::TreeView*>(&c)) return Kind::Tree;
  return Kind::Plain;
}

// Drawn controls (labels, bevels, shapes, images) stand below windowed ones, as the forms' layouts expect.
bool is_graphic(Kind k) {
  return k == Kind::Label || k == Kind::Bevel || k == Kind::Shape || k == Kind::Image;
}

// "&&" is an ampersand, a single "&" marks the mnemonic letter; labels show neither mark.
QString without_mnemonic(const std::string& s) {
  // Example: "Save && E&xit" gives "Save & Exit": the doubled mark yields one "&", the single one
  // before "x" is dropped, as is a lone trailing "&".
  QString out;
  const QString in = qstr(s);
  for (qsizetype i = 0; i < in.size(); ++i) {
    if (in[i] == '&') {
      if (i + 1 < in.size() && in[i + 1] == '&') out += '&', ++i;
      continue;
    }
    out += in[i];
  }
  return out;
}

Qt::CursorShape cursor_shape(int cursor) {
  // Cursors without a listed match fall back to the arrow; apply_look unsets the cursor for
  // crDefault instead of calling this.
  switch (cursor) {
    case ui::crCross: return Qt::CrossCursor;
    case ui::crIBeam: return Qt::IBeamCursor;
    case ui::crSizeAll: return Qt::SizeAllCursor;
    case ui::crHourGlass: return Qt::WaitCursor;
    case ui::crDrag: return Qt::DragMoveCursor;
    case ui::crHandPoint: return Qt::PointingHandCursor;
    default: return Qt::ArrowCursor;
  }
}

void paint_bevel(QPainter& p, const QRect& r, const QPalette& pal, int shape, int style) {
  // Any style other than bvLowered is drawn raised. b is r less one pixel at right and bottom so
  // lines drawn on its edges stay inside the widget; the bottom and right lines sit one pixel
  // further in.
  if (style == ui::bvNone || shape == ui::bsSpacer) return;
  const bool sunken = style == ui::bvLowered;
  const QRect b = r.adjusted(0, 0, -1, -1);
  switch (shape) {
    case ui::bsBox: qDrawShadePanel(&p, r, pal, sunken, 1); break;
    case ui::bsFrame: qDrawShadeRect(&p, r, pal, sunken, 1, 0); break;
    case ui::bsTopLine: qDrawShadeLine(&p, b.left(), b.top(), b.right(), b.top(), pal, sunken, 1, 0); break;
    case ui::bsBottomLine: qDrawShadeLine(&p, b.left(), b.bottom() - 1, b.right(), b.bottom() - 1, pal, sunken, 1, 0); break;
    case ui::bsLeftLine: qDrawShadeLine(&p, b.left(), b.top(), b.left(), b.bottom(), pal, sunken, 1, 0); break;
    case ui::bsRightLine: qDrawShadeLine(&p, b.right() - 1, b.top(), b.right() - 1, b.bottom(), pal, sunken, 1, 0); break;
    default: break;
  }
}

void paint_shape(QPainter& p, const QRect& area, const ui::Shape& s) {
  // The pen is at least 1 wide and r is inset by half of it so a thick outline stays inside.
  // Example: width 4 on a 100x60 area gives r 95x55 at (2,2); a square or circle then takes side
  // 55, centred at left 2 + (95-55)/2 = 22.
  p.setRenderHint(QPainter::Antialiasing, true);
  QPen pen(to_qcolor(s.PenColor()));
  pen.setWidth(std::max(1, s.PenWidth()));
  p.setPen(pen);
  p.setBrush(s.BrushStyle() == ui::bsClear ? QBrush(Qt::NoBrush) : QBrush(to_qcolor(s.BrushColor())));
  const int half = std::max(1, s.PenWidth()) / 2;
  QRect r = area.adjusted(half, half, -half - 1, -half - 1);
  const int kind = s.Kind();
  if (kind == ui::stSquare || kind == ui::stRoundSquare || kind == ui::stCircle) {
    const int side = std::min(r.width(), r.height());
    r = QRect(r.left() + (r.width() - side) / 2, r.top() + (r.height() - side) / 2, side, side);
  }
  switch (kind) {
    case ui::stRoundRect:
    case ui::stRoundSquare: {
      // Rounded corners use a quarter of the shorter side as radius: a 95x55 rectangle gets radius
      // 13.
      const int radius = std::min(r.width(), r.height()) / 4;
      p.drawRoundedRect(r, radius, radius);
      break;
    }
    case ui::stEllipse:
    case ui::stCircle: p.drawEllipse(r); break;
    default: p.drawRect(r); break;
  }
}

// One sunken cell over the whole bar when the bar is simple or has no panels. Otherwise panels run
// left to right at their widths, each drawn 2 pixels narrower; the last fills the remaining width
// but never shrinks below its own. Example: width 300, panels 100 and 80: cells at x 0 and 100,
// drawn 98 and 198 wide.
void paint_status(QPainter& p, const QRect& area, const QPalette& pal, const ui::StatusBar& bar) {
  p.setPen(pal.color(QPalette::WindowText));
  auto cell = [&](QRect r, const std::string& text) {
    qDrawShadePanel(&p, r, pal, true, 1);
    p.drawText(r.adjusted(3, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, qstr(text));
  };
  if (bar.SimplePanel() || bar.PanelCount() == 0) {
    cell(area.adjusted(0, 2, 0, 0), bar.SimplePanel() ? bar.SimpleText() : bar.Text());
    return;
  }
  int x = 0;
  for (int i = 0; i < bar.PanelCount(); ++i) {
    const bool last = i == bar.PanelCount() - 1;
    const int w = last ? std::max(area.width() - x, bar.PanelWidth(i)) : bar.PanelWidth(i);
    cell(QRect(x, 2, w - 2, area.height() - 2), bar.PanelText(i));
    x += w;
  }
}

void paint_image(QPainter& p, const QRect& area, const ui::Image& image) {
  const gfx::Bitmap* bitmap = image.Picture();
  if (!bitmap || bitmap->Empty()) return;
  // Transparency needs both the control's and the bitmap's flag. Stretch wins over Center; a
  // picture larger than the area gets negative centring offsets and is cut evenly on both sides.
  const QImage picture = to_qimage(*bitmap, image.Transparent() && bitmap->Transparent);
  if (image.Stretch()) {
    p.drawImage(area, picture);
  } else if (image.Center()) {
    p.drawImage((area.width() - picture.width()) / 2, (area.height() - picture.height()) / 2, picture);
  } else {
    p.drawImage(0, 0, picture);
  }
}

// The chart is resized to the widget before every paint, so it renders at the current size; a view
// without a chart shows white.
void paint_chart(QPainter& p, const QRect& area, const ui::ChartView& view) {
  chart::Chart* ch = view.Chart();
  if (!ch) {
    p.fillRect(area, Qt::white);
    return;
  }
  ch->Width = area.width();
  ch->Height = area.height();
  p.drawImage(0, 0, to_qimage(ch->Paint()));
}

// The view that shows each chart, so that a change of the chart repaints it.
QHash<chart::Chart*, QPointer<QWidget>> chart_views;

// Maps the chart to this widget and installs an OnInvalidate that repaints whichever widget the
// map holds then. A handler already present on a chart not yet in the map is left alone; once the
// chart is in the map the handler is taken as this one and replaced.
void watch_chart(ui::ChartView& view, QWidget* widget) {
  chart::Chart* ch = view.Chart();
  if (!ch) return;
  const bool ours = chart_views.contains(ch);
  chart_views[ch] = widget;
  if (ch->OnInvalidate && !ours) return;  // someone else repaints it
  ch->OnInvalidate = [ch] {
    if (QWidget* w = chart_views.value(ch)) w->update();
  };
}

}  // namespace

// Mouse input is passed to the chart by event type; the button is converted by its numeric value,
// other event types are ignored, and a view without a chart does nothing.
void chart_mouse(ui::Control& view, QEvent::Type type, ui::MouseButton button, unsigned shift, int x, int y) {
  auto* v = dynamic_cast<ui::ChartView*>(&view);
  chart::Chart* ch = v ? v->Chart() : nullptr;
  if (!ch) return;
  const auto b = static_cast<chart::MouseButton>(button);
  switch (type) {
    case QEvent::MouseButtonPress: ch->MouseDown(b, shift, x, y); break;
    case QEvent::MouseMove: ch->MouseMove(shift, x, y); break;
    case QEvent::MouseButtonRelease: ch->MouseUp(b, shift, x, y); break;
    case QEvent::MouseButtonDblClick: ch->DblClick(); break;
    default: break;
  }
}

// Only a parent whose peer is a page control counts: a sheet under any other parent, or under one
// without a peer, is placed and shown like a panel.
bool QtBackend::in_tabs(ui::Control& sheet) const {
  ui::WinControl* parent = sheet.Parent();
  ControlPeer* pp = parent ? peer_of(*parent) : nullptr;
  return pp && pp->kind == Kind::Pages;
}

// A control other than a form needs a parent whose peer has a container; otherwise nothing is made
// and the control stays without a peer. The peer is attached before apply_all, which finds it
// through peer_of and would otherwise return at once.
void QtBackend::create_peer(ui::Control& c) {
  const Kind kind = kind_of(c);
  QWidget* parent = nullptr;
  ControlPeer* parent_peer = nullptr;
  if (kind != Kind::Form) {
    ui::WinControl* owner = c.Parent();
    if (!owner) return;
    parent_peer = peer_of(*owner);
    if (!parent_peer || !parent_peer->container) return;
    parent = parent_peer->container;
  }
  auto peer = std::make_unique<ControlPeer>();
  ControlPeer& pr = *peer;
  pr.kind = kind;
  QWidget* w = nullptr;
  switch (kind) {
    case Kind::Form: {
      auto* window = new FormWindow;
      w = window;
      pr.container = window->client;
      // The client area is registered to the form so that input and paints on it resolve to the
      // form.
      register_widget(window->client, c);
      break;
    }
    case Kind::Label: {
      auto* label = new QLabel(parent);
      label->setTextFormat(Qt::PlainText);
      w = label;
      break;
    }
    case Kind::Button: {
      auto* button = new QPushButton(parent);
      // Each user signal goes through feed, so the control may accept, change or refuse the input
      // and its state is mirrored back into the widget.
      QObject::connect(button, &QPushButton::clicked, [this, button] { feed(button, [](ui::Control& x) { x.user_click(); }); });
      w = button;
      break;
    }
    case Kind::Edit: {
      auto* edit = new QLineEdit(parent);
      // textEdited fires only for user edits, not for setText, so apply_text's writes do not come
      // back here.
      QObject::connect(edit, &QLineEdit::textEdited, [this, edit](const QString& t) {
        feed(edit, [&t](ui::Control& x) { x.user_set_text(utf8(t)); });
      });
      w = edit;
      break;
    }
    case Kind::Memo: {
      auto* memo = new QPlainTextEdit(parent);
      QObject::connect(memo, &QPlainTextEdit::textChanged, [this, memo] {
        // The widget's text has no final line break; the memo's lines each end with one.
        QString text = memo->toPlainText();
        // Example: the widget's "a\nb" reaches the memo as "a\nb\n", while an empty widget stays
        // empty.
        if (!text.isEmpty()) text += '\n';
        feed(memo, [&text](ui::Control& x) { x.user_set_text(utf8(text)); });
      });
      w = memo;
      break;
    }
    case Kind::CheckBox: {
      auto* box = new QCheckBox(parent);
      QObject::connect(box, &QCheckBox::clicked, [this, box] { feed(box, [](ui::Control& x) { x.user_click(); }); });
      w = box;
      break;
    }
    case Kind::Radio: {
      auto* radio = new QRadioButton(parent);
      radio->setAutoExclusive(false);  // the control unchecks its siblings itself
      QObject::connect(radio, &QRadioButton::clicked, [this, radio] { feed(radio, [](ui::Control& x) { x.user_click(); }); });
      w = radio;
      break;
    }
    case Kind::RadioGroup:
      // A radio group takes no child controls; its buttons are parts that apply_items makes from
      // the items.
      w = new QGroupBox(parent);
      break;
    case Kind::GroupBox: {
      auto* group = new QGroupBox(parent);
      w = group;
      pr.container = group;
      break;
    }
    case Kind::Panel:
    case Kind::ToolBar:
    case Kind::Sheet:
    case Kind::Plain: {
      // A sheet starts without a parent: rebuild_tabs hands it to the tab widget, or it is
      // reparented to its parent's container further down.
      auto* panel = new PaintedWidget(kind == Kind::Sheet ? nullptr : parent);
      if (kind == Kind::Panel) {
        // The model is looked up on each paint, so a widget whose control is gone paints nothing;
        // the outer bevel is sunken when lowered, and the caption is centred without mnemonic
        // marks.
        panel->paint = [this](QPainter& p, PaintedWidget& self) {
          auto* model = dynamic_cast<ui::Panel*>(control_of(&self));
          if (!model) return;
          if (model->BevelOuter() != ui::bvNone) qDrawShadePanel(&p, self.rect(), self.palette(), model->BevelOuter() == ui::bvLowered, 1);
          p.setPen(self.palette().color(QPalette::WindowText));
          p.drawText(self.rect(), Qt::AlignCenter, without_mnemonic(model->Caption()));
        };
      }
      w = panel;
      // Only windowed controls get a container, so a plain control that is not a WinControl takes
      // no children.
      if (dynamic_cast<ui::WinControl*>(&c)) pr.container = panel;
      break;
    }
    case Kind::Bevel: {
      auto* bevel = new PaintedWidget(parent);
      // Clicks pass through the bevel to the controls beneath it.
      bevel->setAttribute(Qt::WA_TransparentForMouseEvents);
      bevel->paint = [this](QPainter& p, PaintedWidget& self) {
        if (auto* model = dynamic_cast<ui::Bevel*>(control_of(&self)))
          paint_bevel(p, self.rect(), self.palette(), model->Shape(), model->Style());
      };
      w = bevel;
      break;
    }
    case Kind::Combo: {
      auto* combo = new QComboBox(parent);
      // Typed text is never added as an item; the list comes only from the model.
      combo->setInsertPolicy(QComboBox::NoInsert);
      QObject::connect(combo, &QComboBox::activated, [this, combo](int i) {
        feed(combo, [i](ui::Control& x) { static_cast<ui::ComboBox&>(x).user_select(i); });
      });
      w = combo;
      break;
    }
    case Kind::List: {
      auto* list = new QListWidget(parent);
      QObject::connect(list, &QListWidget::clicked, [this, list](const QModelIndex& index) {
        // Only Ctrl reaches the control as a shift state; other modifiers are dropped.
        const ui::ShiftState shift(QGuiApplication::keyboardModifiers() & Qt::ControlModifier ? ui::ssCtrl : 0u);
        feed(list, [&](ui::Control& x) { static_cast<ui::ListBox&>(x).user_select(index.row(), shift); });
      });
      // Moves of the current row by keyboard select as a click does; mouse presses wait for the click.
      QObject::connect(list, &QListWidget::currentRowChanged, [this, list](int row) {
        ControlPeer* lp = control_of(list) ? peer_of(*control_of(list)) : nullptr;
        // Row -1 comes when the list is cleared or loses its current row and selects nothing.
        if (row < 0 || (lp && lp->mouse_down)) return;
        feed(list, [row](ui::Control& x) {
          auto& box = static_cast<ui::ListBox&>(x);
          // The control's own current row is not selected again, e.g. when apply_value has just
          // moved the current row.
          if (box.ItemIndex() != row) box.user_select(row);
        });
      });
      // Check marks of a check-list box: a user's toggle comes back as itemChanged.
      if (dynamic_cast<ui::CheckListBox*>(&c)) {
        QObject::connect(list, &QListWidget::itemChanged, [this, list](QListWidgetItem* item) {
          // Check states written by apply_items or apply_value also emit itemChanged and are
          // dropped here; comparing with the control keeps a repeated signal from toggling twice.
          if (syncing()) return;
          const int row = list->row(item);
          const bool on = item->checkState() == Qt::Checked;
          feed(list, [row, on](ui::Control& x) {
            auto& box = static_cast<ui::CheckListBox&>(x);
            if (box.Checked(row) != on) box.user_toggle_check(row);
          });
        });
      }
      w = list;
      break;
    }
    case Kind::Spin: {
      auto* spin = new ArrowSpinBox(parent);
      // Arrow presses step the model, which fires its change and click events and sets the box back.
      spin->on_step = [this, spin](bool up) {
        feed(spin, [up](ui::Control& x) { static_cast<ui::SpinEdit&>(x).user_step(up); });
      };
      QObject::connect(spin, &QSpinBox::valueChanged, [this, spin](int v) {
        feed(spin, [v](ui::Control& x) { static_cast<ui::SpinEdit&>(x).user_set_value(v); });
      });
      QObject::connect(spin->editor(), &QLineEdit::textEdited, [this, spin](const QString& text) {
        const std::string typed = text.toStdString();
        // While the user types, the control's value is not written back into the box: the value of
        // an emptied box would appear in it ("0") and the next digits would go before it.
        spin->setProperty("marvitel_typing", true);
        feed(spin, [typed](ui::Control& x) { static_cast<ui::SpinEdit&>(x).user_set_text(typed); });
        // The flag is cleared after feed so later changes of the value reach the box again.
        spin->setProperty("marvitel_typing", false);
      });
      w = spin;
      break;
    }
    case Kind::UpDown: {
      auto* box = new QWidget(parent);
      auto* layout = new QVBoxLayout(box);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->setSpacing(0);
      // btNext is the upper arrow, btPrev the lower; auto-repeat fires a held arrow again and
      // again, and the arrows are kept as parts so their input resolves to the up-down control.
      for (ui::UDBtnType which : {ui::btNext, ui::btPrev}) {
        auto* arrow = new QToolButton(box);
        arrow->setArrowType(which == ui::btNext ? Qt::UpArrow : Qt::DownArrow);
        arrow->setAutoRepeat(true);
        arrow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(arrow);
        QObject::connect(arrow, &QToolButton::clicked, [this, box, which] {
          feed(box, [which](ui::Control& x) { static_cast<ui::UpDown&>(x).user_click_button(which); });
        });
        pr.parts.emplace_back(arrow);
      }
      w = box;
      break;
    }
    case Kind::Track: {
      auto* slider = new QSlider(parent);
      // Drags, keys and wheel all land here; the model may clamp or refuse the position and feed
      // mirrors its own back.
      QObject::connect(slider, &QSlider::valueChanged, [this, slider](int v) {
        feed(slider, [v](ui::Control& x) { static_cast<ui::TrackBar&>(x).user_set_position(v); });
      });
      w = slider;
      break;
    }
    case Kind::Scroll: {
      auto* bar = new QScrollBar(parent);
      // By the time actionTriggered fires the slider position already holds the action's result,
      // which is offered as `proposed`; actions without a scroll code are ignored. Example: a page
      // down from 10 with page step 5 proposes 15; if the control keeps 12, the action ends at 12.
      QObject::connect(bar, &QScrollBar::actionTriggered, [this, bar](int action) {
        ui::ScrollCode code;
        switch (action) {
          case QAbstractSlider::SliderSingleStepAdd: code = ui::scLineDown; break;
          case QAbstractSlider::SliderSingleStepSub: code = ui::scLineUp; break;
          case QAbstractSlider::SliderPageStepAdd: code = ui::scPageDown; break;
          case QAbstractSlider::SliderPageStepSub: code = ui::scPageUp; break;
          case QAbstractSlider::SliderToMinimum: code = ui::scTop; break;
          case QAbstractSlider::SliderToMaximum: code = ui::scBottom; break;
          case QAbstractSlider::SliderMove: code = ui::scTrack; break;
          default: return;
        }
        const int proposed = bar->sliderPosition();
        feed(bar, [code, proposed](ui::Control& x) { static_cast<ui::ScrollBar&>(x).user_scroll(code, proposed); });
        // The action ends by taking the slider position: make it the control's.
        if (auto* model = dynamic_cast<ui::ScrollBar*>(control_of(bar))) bar->setSliderPosition(model->Position());
      });
      // When the thumb is let go, its final position is sent, followed by the end-of-scroll code.
      QObject::connect(bar, &QScrollBar::sliderReleased, [this, bar] {
        const int at = bar->sliderPosition();
        feed(bar, [at](ui::Control& x) {
          auto& model = static_cast<ui::ScrollBar&>(x);
          model.user_scroll(ui::scPosition, at);
          model.user_scroll(ui::scEndScroll);
        });
      });
      w = bar;
      break;
    }
    case Kind::Progress: {
      auto* progress = new QProgressBar(parent);
      // No percentage text is drawn on the bar.
      progress->setTextVisible(false);
      w = progress;
      break;
    }
    case Kind::Shape: {
      auto* shape = new PaintedWidget(parent);
      shape->paint = [this](QPainter& p, PaintedWidget& self) {
        if (auto* model = dynamic_cast<ui::Shape*>(control_of(&self))) paint_shape(p, self.rect(), *model);
      };
      w = shape;
      break;
    }
    case Kind::Status: {
      auto* status = new PaintedWidget(parent);
      status->paint = [this](QPainter& p, PaintedWidget& self) {
        if (auto* model = dynamic_cast<ui::StatusBar*>(control_of(&self))) paint_status(p, self.rect(), self.palette(), *model);
      };
      w = status;
      break;
    }
    case Kind::ToolButton: {
      auto* button = new QToolButton(parent);
      // Flat, text-only buttons; the text is chosen in apply_text.
      button->setAutoRaise(true);
      button->setToolButtonStyle(Qt::ToolButtonTextOnly);
      QObject::connect(button, &QToolButton::clicked, [this, button] { feed(button, [](ui::Control& x) { x.user_click(); }); });
      w = button;
      break;
    }
    case Kind::Pages: {
      auto* tabs = new QTabWidget(parent);
      // The tab index is passed to the control as the page index.
      QObject::connect(tabs, &QTabWidget::currentChanged, [this, tabs](int i) {
        feed(tabs, [i](ui::Control& x) { static_cast<ui::PageControl&>(x).user_select_page(i); });
      });
      w = tabs;
      pr.container = tabs;
      break;
    }
    case Kind::Image: {
      auto* image = new PaintedWidget(parent);
      image->paint = [this](QPainter& p, PaintedWidget& self) {
        if (auto* model = dynamic_cast<ui::Image*>(control_of(&self))) paint_image(p, self.rect(), *model);
      };
      w = image;
      // Kept so refresh_images can repaint the image after handlers may have drawn on its bitmap.
      image_widgets_.emplace_back(image);
      break;
    }
    case Kind::Grid: w = make_grid_widget(parent); break;
    case Kind::Tree: w = make_tree_widget(parent); break;
    case Kind::Chart: {
      auto* view = new PaintedWidget(parent);
      view->paint = [this](QPainter& p, PaintedWidget& self) {
        if (auto* model = dynamic_cast<ui::ChartView*>(control_of(&self))) paint_chart(p, self.rect(), *model);
      };
      w = view;
      break;
    }
  }
  pr.widget = w;
  register_widget(w, c);
  for (auto& part : pr.parts) register_widget(part, c);
  // Tracking passes moves without a pressed button on to input; a form's window is left out, its
  // client area gets it through the container.
  if (kind != Kind::Form) w->setMouseTracking(true);
  if (pr.container) pr.container->setMouseTracking(true);
  // A sheet whose parent is no page control becomes an ordinary child of the parent's container;
  // parent_peer is set here, since only a form may go without one.
  if (kind == Kind::Sheet && parent_peer->kind != Kind::Pages) w->setParent(parent);
  c.set_peer(std::move(peer));
  apply_all(c);
  // A new sheet of a page control needs the tabs rebuilt to get a tab of its own.
  if (kind == Kind::Sheet) {
    if (auto* pages = dynamic_cast<ui::PageControl*>(c.Parent())) rebuild_tabs(*pages, *parent_peer);
  }
}

// Applies one kind of change under the guard; Parent changes do nothing here. For ZOrder a visible
// form is raised and activated, a windowed control raised, and a drawn control left below its
// windowed siblings.
void QtBackend::apply(ui::Control& c, ui::Change what) {
  ControlPeer* p = peer_of(c);
  if (!p || !p->widget) return;
  Syncing guard(*this);
  switch (what) {
    case ui::Change::Bounds: apply_bounds(c, *p); break;
    case ui::Change::Visible: apply_visible(c, *p); break;
    case ui::Change::Enabled: p->widget->setEnabled(c.Enabled()); break;
    case ui::Change::Text: apply_text(c, *p); break;
    case ui::Change::Value: apply_value(c, *p); break;
    case ui::Change::Items: apply_items(c, *p); break;
    case ui::Change::Look: apply_look(c, *p); break;
    case ui::Change::Hint: apply_hint(c, *p); break;
    case ui::Change::Parent: break;
    case ui::Change::Menu:
      if (auto* f = dynamic_cast<ui::Form*>(&c)) apply_menu(*f, *p);
      break;
    case ui::Change::ZOrder:
      if (p->kind == Kind::Form) {
        if (p->widget->isVisible()) {
          p->widget->raise();
          p->widget->activateWindow();
        }
      } else if (!is_graphic(p->kind)) {
        p->widget->raise();
      }
      break;
    case ui::Change::Focus:
      if (auto* f = dynamic_cast<ui::Form*>(&c)) apply_focus(*f);
      break;
  }
}

// The look comes first because fonts decide a label's size and a combo's editability decides how
// its text is shown; items come before text and value, whose indexes refer to them. Drawn controls
// are lowered, and a form is not shown from here.
void QtBackend::apply_all(ui::Control& c) {
  ControlPeer* p = peer_of(c);
  if (!p || !p->widget) return;
  Syncing guard(*this);
  apply_look(c, *p);
  apply_items(c, *p);
  apply_text(c, *p);
  apply_value(c, *p);
  apply_hint(c, *p);
  apply_bounds(c, *p);
  p->widget->setEnabled(c.Enabled());
  if (auto* f = dynamic_cast<ui::Form*>(&c)) apply_menu(*f, *p);
  if (is_graphic(p->kind)) p->widget->lower();
  if (p->kind != Kind::Form) apply_visible(c, *p);
}

void QtBackend::apply_bounds(ui::Control& c, ControlPeer& p) {
  Syncing guard(*this);
  QWidget* w = p.widget;
  switch (p.kind) {
    case Kind::Form: {
      auto& form = static_cast<ui::Form&>(c);
      auto* window = static_cast<FormWindow*>(w);
      window->set_client_size(form.ClientWidth(), form.ClientHeight());
      // The window is moved only when its position differs from the form's.
      if (window->pos() != QPoint(form.Left(), form.Top())) window->move(form.Left(), form.Top());
      // The client size may have changed, so bars given no size are docked again.
      dock_bars(form);
      return;
    }
    case Kind::Status:
    case Kind::ToolBar:
      if (c.Width() == 0 || c.Height() == 0) {
        // A bar given no size sits along the edge of its parent, full width.
        QWidget* parent = w->parentWidget();
        const int width = parent ? parent->width() : 0;
        // Example: a status bar in a 300-high parent is 19 high at y 281 across the full width; a
        // tool bar is 29 high at y 0.
        const int height = p.kind == Kind::Status ? 19 : 29;
        w->setGeometry(0, p.kind == Kind::Status && parent ? parent->height() - height : 0, width, height);
        return;
      }
      break;
    case Kind::Sheet:
      if (in_tabs(c)) return;  // the tab widget places its pages
      break;
    case Kind::Label: {
      // Labels size themselves to their text, as the forms expect; never smaller than laid out.
      auto* label = static_cast<QLabel*>(w);
      const QSize hint = label->sizeHint();
      int width = c.Width(), height = std::max(c.Height(), hint.height());
      int left = c.Left();
      // Example: laid out 50 wide at left 100 with text needing 80, a right-justified label moves
      // to left 70 so its right edge stays at 150; a centred one moves to left 85.
      if (hint.width() > width) {
        const int grow = hint.width() - width;
        if (static_cast<ui::Label&>(c).Alignment() == ui::taRightJustify) left -= grow;
        else if (static_cast<ui::Label&>(c).Alignment() == ui::taCenter) left -= grow / 2;
        width = hint.width();
      }
      w->setGeometry(left, c.Top(), width, height);
      return;
    }
    default:
      break;
  }
  w->setGeometry(c.Left(), c.Top(), c.Width(), c.Height());
  // The group's buttons are laid out again each time the box is resized.
  if (p.kind == Kind::RadioGroup) layout_radio_group(static_cast<ui::RadioGroup&>(c), p);
}

// Only status and tool bars with zero width or height are docked; bars with a size keep their own
// bounds.
void QtBackend::dock_bars(ui::WinControl& container) {
  for (int i = 0; i < container.ControlCount(); ++i) {
    ui::Control* c = container.Controls(i);
    ControlPeer* p = peer_of(*c);
    if (p && p->widget && (p->kind == Kind::Status || p->kind == Kind::ToolBar) && (c->Width() == 0 || c->Height() == 0))
      apply_bounds(*c, *p);
  }
}

// Controls other than forms simply follow Visible. A form that is already shown is not shown
// again; a form being shown first gets its bounds, its owning window when modal, then focus on its
// active control.
void QtBackend::apply_visible(ui::Control& c, ControlPeer& p) {
  Syncing guard(*this);
  QWidget* w = p.widget;
  if (p.kind == Kind::Sheet && in_tabs(c)) return;  // the tab widget shows the active page
  if (p.kind != Kind::Form) {
    w->setVisible(c.Visible());
    return;
  }
  auto& form = static_cast<ui::Form&>(c);
  if (!form.Visible()) {
    w->hide();
    return;
  }
  // Modality can only change while the window is hidden. The main window's run is the
  // program's loop and leaves the other windows usable.
  const bool modal = form.Modal() && &form != ::Application.MainForm();
  const Qt::WindowModality wanted = modal ? Qt::ApplicationModal : Qt::NonModal;
  if (w->windowModality() != wanted) {
    w->hide();
    w->setWindowModality(wanted);
  }
  if (!w->isVisible()) {
    apply_bounds(c, p);
    if (modal) {
      // Kept above the window it was opened from (the innermost other modal form, or the main one).
      ui::Form* owner = ::Application.MainForm();
      // The last visible other form in modal_forms becomes the owner, else the main form.
      for (ui::Form* f : ::Application.modal_forms())
        if (f != &form && f->Visible()) owner = f;
      ControlPeer* op = owner && owner != &form ? peer_of(*owner) : nullptr;
      // Forcing native windows makes windowHandle exist for both windows before the owner is set.
      w->winId();
      if (op && op->widget && w->windowHandle()) {
        op->widget->winId();
        w->windowHandle()->setTransientParent(op->widget->windowHandle());
      }
    }
    w->show();
    apply_focus(form);
  }
}

// Each kind shows the control's text in its own place; a label is resized to its new text, panels
// and status bars are repainted.
void QtBackend::apply_text(ui::Control& c, ControlPeer& p) {
  Syncing guard(*this);
  const QString text = qstr(c.Text());
  QWidget* w = p.widget;
  switch (p.kind) {
    case Kind::Form: w->setWindowTitle(text); break;
    case Kind::Label:
      static_cast<QLabel*>(w)->setText(without_mnemonic(c.Text()));
      apply_bounds(c, p);
      break;
    case Kind::Button: static_cast<QPushButton*>(w)->setText(text); break;
    case Kind::CheckBox: static_cast<QCheckBox*>(w)->setText(text); break;
    case Kind::Radio: static_cast<QRadioButton*>(w)->setText(text); break;
    case Kind::RadioGroup:
    case Kind::GroupBox: static_cast<QGroupBox*>(w)->setTitle(text); break;
    case Kind::Edit: {
      auto* edit = static_cast<QLineEdit*>(w);
      // Equal text is not written again, so the caret of a field being typed in stays where it is.
      if (edit->text() != text) edit->setText(text);
      break;
    }
    case Kind::Memo: {
      auto* memo = static_cast<QPlainTextEdit*>(w);
      // Each memo line ends with a line break and the widget shows none after the last, so one
      // character is cut: "a\nb\n" shows as "a\nb", and a memo without lines shows nothing.
      const QString shown = qstr(static_cast<ui::Memo&>(c).Lines().lines().empty() ? std::string() : c.Text().substr(0, c.Text().size() - 1));
      if (memo->toPlainText() != shown) memo->setPlainText(shown);
      break;
    }
    case Kind::Combo: {
      auto* combo = static_cast<QComboBox*>(w);
      auto& model = static_cast<ui::ComboBox&>(c);
      // An item index wins; an editable box without one shows the text detached from any item, and
      // a drop-down list without one shows nothing.
      if (model.ItemIndex() >= 0) {
        if (combo->currentIndex() != model.ItemIndex()) combo->setCurrentIndex(model.ItemIndex());
      } else if (combo->isEditable()) {
        if (combo->currentText() != text) {
          combo->setCurrentIndex(-1);
          combo->setEditText(text);
        }
      } else {
        combo->setCurrentIndex(-1);
      }
      break;
    }
    case Kind::Sheet:
      if (auto* pages = dynamic_cast<ui::PageControl*>(c.Parent()))
        if (ControlPeer* pp = peer_of(*pages); pp && pp->kind == Kind::Pages) {
          auto* tabs = static_cast<QTabWidget*>(pp->widget.data());
          const int i = tabs->indexOf(w);
          if (i >= 0) tabs->setTabText(i, text);
        }
      break;
    case Kind::ToolButton: {
      auto& model = static_cast<ui::ToolButton&>(c);
      const bool separator = model.Style() == ui::tbsSeparator || model.Style() == ui::tbsDivider;
      // Without an image list the button shows its caption, else the short hint.
      static_cast<QToolButton*>(w)->setText(separator ? QString() : qstr(c.Text().empty() ? c.ShortHint() : c.Text()));
      break;
    }
    case Kind::Panel:
    case Kind::Status: w->update(); break;
    default: break;
  }
}

void QtBackend::apply_value(ui::Control& c, ControlPeer& p) {
  Syncing guard(*this);
  QWidget* w = p.widget;
  switch (p.kind) {
    case Kind::CheckBox: {
      auto* box = static_cast<QCheckBox*>(w);
      auto& model = static_cast<ui::CheckBox&>(c);
      // The box is made tristate whenever the state is grayed, so a grayed state shows even
      // without AllowGrayed.
      box->setTristate(model.AllowGrayed() || model.State() == ui::cbGrayed);
      box->setCheckState(model.State() == ui::cbChecked ? Qt::Checked
                         : model.State() == ui::cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked);
      break;
    }
    case Kind::Radio: static_cast<QRadioButton*>(w)->setChecked(static_cast<ui::RadioButton&>(c).Checked()); break;
    case Kind::RadioGroup: {
      const int index = static_cast<ui::RadioGroup&>(c).ItemIndex();
      for (size_t i = 0; i < p.parts.size(); ++i)
        if (auto* radio = qobject_cast<QRadioButton*>(p.parts[i].data())) radio->setChecked(static_cast<int>(i) == index);
      break;
    }
    case Kind::Combo: apply_text(c, p); break;
    case Kind::List: {
      auto* list = static_cast<QListWidget*>(w);
      auto& model = static_cast<ui::ListBox&>(c);
      for (int i = 0; i < list->count(); ++i) list->item(i)->setSelected(model.Selected(i));
      if (auto* checks = dynamic_cast<ui::CheckListBox*>(&model))
        for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(checks->Checked(i) ? Qt::Checked : Qt::Unchecked);
      // NoUpdate moves the current row without touching the selection set just above.
      if (model.ItemIndex() >= 0) list->setCurrentRow(model.ItemIndex(), QItemSelectionModel::NoUpdate);
      break;
    }
    case Kind::Spin: {
      auto* spin = static_cast<QSpinBox*>(w);
      auto& model = static_cast<ui::SpinEdit&>(c);
      if (!spin->property("marvitel_typing").toBool() && spin->value() != model.Value()) spin->setValue(model.Value());
      break;
    }
    case Kind::Track: static_cast<QSlider*>(w)->setValue(static_cast<ui::TrackBar&>(c).Position()); break;
    case Kind::Scroll: static_cast<QScrollBar*>(w)->setValue(static_cast<ui::ScrollBar&>(c).Position()); break;
    case Kind::Progress:
      // Qt paints a progress bar at once when its value moves, as long commands need.
      static_cast<QProgressBar*>(w)->setValue(static_cast<ui::ProgressBar&>(c).Position());
      break;
    case Kind::ToolButton: static_cast<QToolButton*>(w)->setChecked(static_cast<ui::ToolButton&>(c).Down()); break;
    case Kind::Pages: {
      auto& model = static_cast<ui::PageControl&>(c);
      auto* tabs = static_cast<QTabWidget*>(w);
      ui::TabSheet* active = model.ActivePage();
      ControlPeer* ap = active ? peer_of(*active) : nullptr;
      // The active page is shown only if its widget is a tab of this widget.
      if (ap && ap->widget && tabs->indexOf(ap->widget) >= 0) tabs->setCurrentWidget(ap->widget);
      break;
    }
    case Kind::Grid: apply_grid(static_cast<ui::StringGrid&>(c), w, false); break;
    case Kind::Tree: apply_tree(static_cast<ui::TreeView&>(c), w, false); break;
    case Kind::UpDown:
    default: break;
  }
}

void QtBackend::apply_items(ui::Control& c, ControlPeer& p) {
  Syncing guard(*this);
  QWidget* w = p.widget;
  switch (p.kind) {
    case Kind::RadioGroup: {
      auto& model = static_cast<ui::RadioGroup&>(c);
      for (auto& part : p.parts) {
        if (!part) continue;
        // Unregistered first so control_of no longer maps the old buttons, then hidden so nothing
        // shows before deletion.
        forget_widget(part);
        part->hide();
        // The items may change from the handler of one of these buttons.
        if (dispatch_depth > 0)
          part->deleteLater();
        else
          delete part.data();
      }
      p.parts.clear();
      for (int i = 0; i < model.Count(); ++i) {
        auto* radio = new QRadioButton(qstr(model.Items()[i]), w);
        radio->setAutoExclusive(false);
        radio->setFont(w->font());
        // A click selects by index i; the input goes through the group's widget.
        QObject::connect(radio, &QRadioButton::clicked, [this, group = w, i] {
          feed(group, [i](ui::Control& x) { static_cast<ui::RadioGroup&>(x).user_select(i); });
        });
        register_widget(radio, c);
        radio->setMouseTracking(true);
        radio->show();
        p.parts.emplace_back(radio);
      }
      layout_radio_group(model, p);
      apply_value(c, p);
      break;
    }
    case Kind::Combo: {
      auto* combo = static_cast<QComboBox*>(w);
      combo->clear();
      for (const std::string& item : static_cast<ui::ComboBox&>(c).Items().lines()) combo->addItem(qstr(item));
      apply_text(c, p);
      break;
    }
    case Kind::List: {
      auto* list = static_cast<QListWidget*>(w);
      list->clear();
      for (const std::string& item : static_cast<ui::ListBox&>(c).Items().lines()) list->addItem(qstr(item));
      if (dynamic_cast<ui::CheckListBox*>(&c))
        for (int i = 0; i < list->count(); ++i) list->item(i)->setFlags(list->item(i)->flags() | Qt::ItemIsUserCheckable);
      apply_value(c, p);
      break;
    }
    case Kind::Pages: rebuild_tabs(static_cast<ui::PageControl&>(c), p); break;
    case Kind::Status: w->update(); break;
    case Kind::Grid: apply_grid(static_cast<ui::StringGrid&>(c), w, true); break;
    case Kind::Tree: apply_tree(static_cast<ui::TreeView&>(c), w, true); break;
    default: break;
  }
}

void QtBackend::layout_radio_group(ui::RadioGroup& group, ControlPeer& p) {
  // Items fill the columns top to bottom, spread evenly over the box below its caption.
  const int n = static_cast<int>(p.parts.size());
  // Example: 5 items in 2 columns on a 200x100 box give 3 rows, columns 92 wide and rows 26 high,
  // buttons 20 high centred 3 pixels down; item 3 lands at column 1, row 0, at (100, 19).
  if (n == 0) return;
  const int columns = std::max(1, group.Columns());
  const int rows = (n + columns - 1) / columns;
  const int top = 16, margin = 8;
  const int width = std::max(1, (group.Width() - 2 * margin) / columns);
  const int row_height = std::max(1, (group.Height() - top - 4) / rows);
  for (int i = 0; i < n; ++i) {
    if (!p.parts[static_cast<size_t>(i)]) continue;
    const int col = i / rows, row = i % rows;
    const int h = std::min(row_height, 20);
    p.parts[static_cast<size_t>(i)]->setGeometry(margin + col * width, top + row * row_height + (row_height - h) / 2, width, h);
  }
}

void QtBackend::rebuild_tabs(ui::PageControl& pages, ControlPeer& p) {
  Syncing guard(*this);
  auto* tabs = static_cast<QTabWidget*>(p.widget.data());
  // The tabs follow the page order of the control; pages without a widget yet come later.
  std::vector<QWidget*> wanted;
  for (int i = 0; i < pages.PageCount(); ++i)
    if (ControlPeer* sp = peer_of(*pages.Pages(i)); sp && sp->widget) wanted.push_back(sp->widget);
  // Tabs are rebuilt only when their widgets differ from the wanted ones, so an unchanged order
  // keeps the current tab; captions and tab visibility are refreshed every time.
  bool same = tabs->count() == static_cast<int>(wanted.size());
  for (int i = 0; same && i < tabs->count(); ++i) same = tabs->widget(i) == wanted[static_cast<size_t>(i)];
  if (!same) {
    while (tabs->count() > 0) tabs->removeTab(0);
    for (int i = 0; i < pages.PageCount(); ++i) {
      ui::TabSheet* sheet = pages.Pages(i);
      ControlPeer* sp = peer_of(*sheet);
      if (!sp || !sp->widget) continue;
      tabs->addTab(sp->widget, qstr(sheet->Caption()));
    }
  }
  for (int i = 0; i < pages.PageCount(); ++i) {
    ui::TabSheet* sheet = pages.Pages(i);
    ControlPeer* sp = peer_of(*sheet);
    if (!sp || !sp->widget) continue;
    const int at = tabs->indexOf(sp->widget);
    tabs->setTabText(at, qstr(sheet->Caption()));
    tabs->setTabVisible(at, sheet->TabVisible());
  }
  // The active page is applied last, after all tabs exist.
  apply_value(pages, p);
}

void QtBackend::apply_look(ui::Control& c, ControlPeer& p) {
  Syncing guard(*this);
  QWidget* w = p.widget;
  // On a form, background and cursor go to the client area, while font and palette go to both the
  // window and the client area.
  QWidget* painted = p.kind == Kind::Form ? p.container.data() : w;
  // Font, text colour and background of every kind.
  const ui::TextFont& f = c.Font();
  QFont font(qstr(f.Name));
  font.setPointSize(std::max(1, f.Size));
  font.setBold(f.Bold);
  font.setItalic(f.Italic);
  w->setFont(font);
  QPalette pal = w->palette();
  // A font colour of 0 leaves the palette's text colours as they are.
  if (f.Color != 0) {
    pal.setColor(QPalette::WindowText, to_qcolor(f.Color));
    pal.setColor(QPalette::Text, to_qcolor(f.Color));
    pal.setColor(QPalette::ButtonText, to_qcolor(f.Color));
  }
  const bool see_through = p.kind == Kind::Label && static_cast<ui::Label&>(c).Transparent();
  if (c.Color() != ui::clDefaultColor && !see_through) {
    pal.setColor(QPalette::Window, to_qcolor(c.Color()));
    // Editable and list kinds draw their text area with Base, so they also take the colour there.
    if (p.kind == Kind::Edit || p.kind == Kind::Memo || p.kind == Kind::List || p.kind == Kind::Combo || p.kind == Kind::Spin)
      pal.setColor(QPalette::Base, to_qcolor(c.Color()));
    painted->setAutoFillBackground(true);
  } else {
    painted->setAutoFillBackground(false);
  }
  w->setPalette(pal);
  if (painted != w) painted->setPalette(pal);
  if (c.Cursor() == ui::crDefault)
    painted->unsetCursor();
  else
    painted->setCursor(cursor_shape(c.Cursor()));

  switch (p.kind) {
    case Kind::Label: {
      auto& model = static_cast<ui::Label&>(c);
      Qt::Alignment align = Qt::AlignTop;
      align |= model.Alignment() == ui::taRightJustify ? Qt::AlignRight
               : model.Alignment() == ui::taCenter     ? Qt::AlignHCenter : Qt::AlignLeft;
      static_cast<QLabel*>(w)->setAlignment(align);
      break;
    }
    case Kind::Button: {
      auto& model = static_cast<ui::Button&>(c);
      static_cast<QPushButton*>(w)->setDefault(model.Default());
      break;
    }
    case Kind::Edit: {
      auto* edit = static_cast<QLineEdit*>(w);
      auto& model = static_cast<ui::Edit&>(c);
      edit->setReadOnly(model.ReadOnly());
      // The control cuts typed text to MaxLength; texts set from code are kept whole.
      edit->setMaxLength(32767);
      break;
    }
    case Kind::Memo: {
      auto* memo = static_cast<QPlainTextEdit*>(w);
      auto& model = static_cast<ui::Memo&>(c);
      memo->setReadOnly(model.ReadOnly());
      memo->setLineWrapMode(model.WordWrap() ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
      const int bars = model.ScrollBars();
      memo->setHorizontalScrollBarPolicy(bars & ui::ssHorizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
      memo->setVerticalScrollBarPolicy(bars & ui::ssVertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
      break;
    }
    case Kind::Combo: {
      auto* combo = static_cast<QComboBox*>(w);
      const bool editable = static_cast<ui::ComboBox&>(c).Style() != ui::csDropDownList;
      // Only a change of style touches the box; text typed into a newly editable field is passed
      // to the control like an Edit's, and the text is applied again.
      if (combo->isEditable() != editable) {
        combo->setEditable(editable);
        if (editable) {
          QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, [this, combo](const QString& t) {
            feed(combo, [&t](ui::Control& x) { x.user_set_text(utf8(t)); });
          });
        }
        apply_text(c, p);
      }
      break;
    }
    case Kind::List: {
      auto* list = static_cast<QListWidget*>(w);
      list->setSelectionMode(static_cast<ui::ListBox&>(c).MultiSelect() ? QAbstractItemView::ExtendedSelection
                                                                        : QAbstractItemView::SingleSelection);
      break;
    }
    case Kind::Spin: {
      auto* spin = static_cast<QSpinBox*>(w);
      auto& model = static_cast<ui::SpinEdit&>(c);
      // Example: min 10, max 5 gives the range 5..10; an increment of -3 steps by 3 and an
      // increment of 0 by 1.
      if (model.MinValue() == model.MaxValue())
        spin->setRange(INT_MIN, INT_MAX);  // 0/0: no limit
      else
        spin->setRange(std::min(model.MinValue(), model.MaxValue()), std::max(model.MinValue(), model.MaxValue()));
      spin->setSingleStep(std::max(1, std::abs(model.Increment())));
      apply_value(c, p);
      break;
    }
    case Kind::Track: {
      auto* slider = static_cast<QSlider*>(w);
      auto& model = static_cast<ui::TrackBar&>(c);
      const bool vertical = model.Orientation() == ui::trVertical;
      slider->setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
      slider->setInvertedAppearance(vertical);  // the minimum stands at the top
      slider->setRange(std::min(model.Min(), model.Max()), std::max(model.Min(), model.Max()));
      slider->setTickPosition(QSlider::TicksBelow);
      // A frequency of 0 or less becomes a tick on every unit.
      slider->setTickInterval(std::max(1, model.Frequency()));
      apply_value(c, p);
      break;
    }
    case Kind::Scroll: {
      auto* bar = static_cast<QScrollBar*>(w);
      auto& model = static_cast<ui::ScrollBar&>(c);
      bar->setOrientation(model.Kind() == ui::sbVertical ? Qt::Vertical : Qt::Horizontal);
      bar->setRange(std::min(model.Min(), model.Max()), std::max(model.Min(), model.Max()));
      bar->setSingleStep(std::max(1, model.SmallChange()));
      bar->setPageStep(std::max(1, model.LargeChange()));
      apply_value(c, p);
      break;
    }
    case Kind::Progress: {
      auto* bar = static_cast<QProgressBar*>(w);
      auto& model = static_cast<ui::ProgressBar&>(c);
      bar->setRange(std::min(model.Min(), model.Max()), std::max(model.Min(), model.Max()));
      apply_value(c, p);
      break;
    }
    // The view is registered again with its current chart so that chart's changes repaint it.
    case Kind::Chart: watch_chart(static_cast<ui::ChartView&>(c), w); break;
    case Kind::Grid: apply_grid(static_cast<ui::StringGrid&>(c), w, false); break;
    case Kind::ToolButton: {
      auto* button = static_cast<QToolButton*>(w);
      auto& model = static_cast<ui::ToolButton&>(c);
      button->setCheckable(model.Style() == ui::tbsCheck);
      apply_text(c, p);
      apply_value(c, p);
      break;
    }
    default:
      break;
  }
  // Both widgets are repainted so painted kinds pick up the new look.
  w->update();
  if (painted != w) painted->update();
}

void QtBackend::apply_hint(ui::Control& c, ControlPeer& p) {
  // Controls take the hint setting of their parents, as forms laid out for hints expect.
  bool show = false;
  // The hint shows if the control or any ancestor has ShowHint set: a control with it off on a
  // form with it on still shows its hint; otherwise the tooltip is cleared.
  for (const ui::Control* at = &c; at && !show; at = at->Parent()) show = at->ShowHint();
  const QString tip = show ? qstr(c.ShortHint()) : QString();
  p.widget->setToolTip(tip);
}

void QtBackend::apply_focus(ui::Form& form) {
  ui::Control* active = form.ActiveControl();
  // Nothing happens for a hidden form or one without an active control; a widget that already has
  // focus is not focused again.
  if (!active || !form.Visible()) return;
  ControlPeer* p = peer_of(*active);
  if (!p || !p->widget) return;
  if (!p->widget->hasFocus()) p->widget->setFocus(Qt::OtherFocusReason);
}

}  // namespace qtbackend
