// SPDX-License-Identifier: GPL-3.0-or-later
// The crystal-to-image story on the real on-screen window: the silicon CIF opened through Qt's file
// dialog, the unit-cell generator, the slice generator and beam/det answered on screen, then
// Sim_driver > TEM > autoslice and a two-value loop autoslice. While the suite programs run, a
// timer of the event loop grabs the window from the X server: it must fire (the window keeps
// painting while the workbench waits) and the progress label must change on screen between the
// loop's values. Usage: xvfb_story CIF (DISPLAY and DOZERU set, run in an empty folder).
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "mainwindow/form1.h"
#include "platform/qt/qt_backend.h"
#include "support/onscreen_main.h"
#include "sample/windows/slic_gen.h"
#include "sample/windows/uc_gen.h"
#include "simulation/windows/cond_form.h"

// Sanitizer builds: the desktop's session bus and font libraries, which the X platform loads, keep
// a few blocks to the end of the process; only those are left out of the leak report.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libfontconfig.so\n"; }

namespace {

int failures = 0;
void check(bool ok, const char* what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
  if (!ok) failures++;
}

std::string cif_path;
int running = 0;                    // a menu command is running
int program_waits = 0;              // timer ticks seen while a command waited for a suite program
QImage first_label, changed_label;  // the progress label as the X server shows it
bool label_changed = false;

// The label's pixels as the screen shows them (read back from the X server).
QImage label_on_screen() {
  QWidget* w = qtbackend::widget_of(*Form1->await);
  if (!w || !w->isVisible()) return {};
  QScreen* screen = QGuiApplication::primaryScreen();
  const QPoint at = w->mapToGlobal(QPoint(0, 0));
  return screen->grabWindow(0, at.x(), at.y(), w->width(), w->height()).toImage();
}

// Answers what the story opens, like a user at the screen.
void tick() {
  static int depth = 0;
  if (QWidget* modal = QApplication::activeModalWidget()) {
    if (auto* files = qobject_cast<QFileDialog*>(modal)) {
      // Show the kind of file the story opens, as a user would pick it in "Files of type", then
      // type its name: the list of the folder fills in later, so a selection in it may not hold yet.
      for (const QString& f : files->nameFilters())
        if (f.contains("*.cif", Qt::CaseInsensitive) && files->selectedNameFilter() != f) files->selectNameFilter(f);
      if (auto* name = files->findChild<QLineEdit*>("fileNameEdit")) name->setText(QString::fromStdString(cif_path));
      static_cast<QDialog*>(files)->accept();
      return;
    }
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      std::printf("message: %s\n", box->text().toStdString().c_str());
      QAbstractButton* yes = box->button(QMessageBox::Yes);
      QAbstractButton* ok = box->button(QMessageBox::Ok);
      if (yes || ok) (yes ? yes : ok)->click();
      return;
    }
  }
  // An answer below may open a message box: the ticks inside it answer only that.
  if (depth > 0) return;
  struct Guard {
    Guard() { depth++; }
    ~Guard() { depth--; }
  } guard;
  const auto& modal_forms = ::Application.modal_forms();
  if (!modal_forms.empty()) {
    ui::Form* f = modal_forms.back();
    if (auto* g = dynamic_cast<TUC_GEN*>(f)) {
      g->Button1->Click();  // build the cell from the file
      g->Button2->Click();  // Ok
    } else if (auto* s = dynamic_cast<Tslic_gen*>(f)) {
      s->nsset->SetValue(2);
      s->slicebutton->Click();
      s->th_set->SetText("5.4307");
      s->botton_OK->Click();
    } else if (auto* c = dynamic_cast<Tcond*>(f)) {
      c->ebeamset->user_set_text("200");
      c->Csset->user_set_text("1.2");
      c->Button11->Click();  // Scherzer defocus
      c->setpixprobe->user_set_text("128");
      c->setpixprobe_y->user_set_text("128");
      c->npixpot->user_set_text("128");
      c->setnrepx->SetValue(4);
      c->setnrepy->SetValue(4);
      c->dimxprobe->user_set_text("21.7228");
      c->dimyprobe->user_set_text("21.7228");
      c->useTDS->SetChecked(false);
      c->Button1->Click();  // Ok
    }
    return;
  }
}

// Watches the window while a command runs, at a short interval so that even a short run is seen.
void watch() {
  if (running == 0 || QApplication::activeModalWidget() || !::Application.modal_forms().empty()) return;
  // A command is running and the event loop turned: the workbench is waiting and painting.
  program_waits++;
  const QImage label = label_on_screen();
  if (label.isNull()) return;
  if (first_label.isNull())
    first_label = label;
  else if (label != first_label)
    label_changed = true, changed_label = label;
}

void click(const char* item) {
  ui::MenuItem* m = Form1->MainMenu1->find_item(item);
  if (!m) {
    check(false, item);
    return;
  }
  running++;
  m->Click();
  running--;
  QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  cif_path = argv[1];
  if (!show_main_window_on_screen(argc, argv)) return 77;

  // Qt does not fire a timer again inside its own handler: a second one answers the message boxes
  // that an answer of the first opens.
  QTimer timer, inner_timer, watcher;
  QObject::connect(&timer, &QTimer::timeout, &tick);
  QObject::connect(&inner_timer, &QTimer::timeout, &tick);
  QObject::connect(&watcher, &QTimer::timeout, &watch);
  timer.start(50);
  inner_timer.start(70);
  watcher.start(2);

  click("OpenCells1");
  check(Form1->supercell().n_atoms() == 8, "the silicon cell holds 8 atoms");
  click("slicegen1");
  check(Form1->supercell().n_slices() == 2, "the cell is cut in 2 slices");
  click("beamdet");
  check(Form1->param_table.get(54) == 128, "beam/det stored the probe sampling");

  const int before = Form1->archive.count();
  program_waits = 0;
  click("autoslice1");
  check(Form1->archive.count() == before + 1, "autoslice appended the TEM image");
  check(program_waits > 0, "the window kept painting while autoslic ran");

  // Two defocus values: the progress label shows "completed 50 %" during the second value.
  Form1->loops[0].set(1, 600, 700, 100);
  Form1->param_table.set(3, 1);
  first_label = QImage();
  label_changed = false;
  click("loopautoslice1");
  check(Form1->archive.count() == before + 3, "loop autoslice appended one image per value");
  check(label_changed, "the progress label changed on screen while the loop ran");
  if (const char* dir = std::getenv("MARVITEL_SHOT_DIR"))
    if (!changed_label.isNull()) changed_label.save(QString(dir) + "/xvfb_story_label.png");

  timer.stop();
  inner_timer.stop();
  watcher.stop();
  std::printf("%s\n", failures == 0 ? "1 passed, 0 failed" : "story failed");
  std::fflush(stdout);
  // The program ends as the workbench does: the application object releases the forms.
  ::Application.release_forms();
  return failures == 0 ? 0 : 1;
}
