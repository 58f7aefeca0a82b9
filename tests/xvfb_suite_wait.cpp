// SPDX-License-Identifier: GPL-3.0-or-later
// The on-screen window while a suite program runs: a thermal autostem run of about two seconds
// started from Sim_driver > STEM > autostem. Timers of the event loop count its turns and the
// console lines the program printed so far; meanwhile the menu bar's own actions are triggered as a
// user's clicks: File > Open Image t32 runs at once, Sim_driver > STEM > autostem is refused naming
// the running program, and closing the window is refused. Usage: xvfb_suite_wait (DISPLAY and
// DOZERU set, run in an empty folder with standard output going to console.txt).
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mainwindow/form1.h"
#include "platform/os/process.h"
#include "platform/qt/qt_backend.h"
#include "support/onscreen_main.h"
#include "sample/reticolo.h"
#include "sample/test_helpers.h"

// Sanitizer builds: the desktop's session bus and font libraries, which the X platform loads, keep
// a few blocks to the end of the process; only those are left out of the leak report.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libfontconfig.so\n"; }

namespace {

int failures = 0;
void check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
  if (!ok) failures++;
}

int cut_turns = 0;  // turns at which the console ended inside a line

int console_lines() {
  std::fflush(stdout);
  std::ifstream in("console.txt", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!text.empty() && text.back() != '\n') cut_turns++;
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

std::vector<std::string> messages;  // texts of the message boxes shown during the run
int turns = 0, first_lines = -1, last_lines = 0, step = 0;
qint64 last_turn_ms = 0, longest_gap_ms = 0;
int archive_during = -1;
QElapsedTimer clock_ms;

// The menu bar's action at a caption path ("Sim_driver", "STEM", "autostem").
QAction* menu_action(const std::vector<QString>& path) {
  QWidget* window = qtbackend::widget_of(*Form1);
  QMenuBar* bar = window ? window->findChild<QMenuBar*>() : nullptr;
  if (!bar) return nullptr;
  QList<QAction*> actions = bar->actions();
  QAction* found = nullptr;
  for (const QString& caption : path) {
    found = nullptr;
    for (QAction* a : actions)
      if (a->text() == caption) found = a;
    if (!found) return nullptr;
    if (found->menu()) actions = found->menu()->actions();
  }
  return found;
}

// Answers the file dialog with small.tif and message boxes with Ok, keeping their texts.
void answer_boxes() {
  if (auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
    if (auto* name = files->findChild<QLineEdit*>("fileNameEdit"))
      name->setText(QDir::current().filePath("small.tif"));
    static_cast<QDialog*>(files)->accept();
    return;
  }
  if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
    messages.push_back(box->text().toStdString());
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->click();
  }
}

// The screen, saved into MARVITEL_SHOT_DIR when that is set.
void shot(const char* name) {
  if (const char* dir = std::getenv("MARVITEL_SHOT_DIR"))
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString(dir) + "/" + name);
}

// A turn of the event loop while the program runs: counted, and one user action per turn.
void turn() {
  if (os::running_program().empty()) return;
  const qint64 now = clock_ms.elapsed();
  if (turns > 0) longest_gap_ms = std::max(longest_gap_ms, now - last_turn_ms);
  last_turn_ms = now;
  turns++;
  last_lines = console_lines();
  if (first_lines < 0) first_lines = last_lines;
  if (turns < 5 || QApplication::activeModalWidget()) return;
  // The action's own time (a dialog the user answers) is not a gap of the loop.
  struct Restart {
    ~Restart() { last_turn_ms = clock_ms.elapsed(); }
  } restart;
  switch (step++) {
    case 0:
      shot("xvfb_suite_wait_running.png");
      break;
    case 1: {
      // File > Open Image t32 through its action; the file dialog is answered with small.tif.
      QAction* open = menu_action({"File", "Open Image t32"});
      check(open != nullptr, "File > Open Image t32 is in the menu bar");
      if (open) open->trigger();
      archive_during = Form1->archive.count();
      break;
    }
    case 2: {
      shot("xvfb_suite_wait_opened.png");  // the image opened during the run is on screen
      QAction* again = menu_action({"Sim_driver", "STEM", "autostem"});
      check(again != nullptr && again->isEnabled(), "Sim_driver > STEM > autostem stays in the menu bar");
      if (again) again->trigger();
      break;
    }
    case 3:
      if (QWidget* window = qtbackend::widget_of(*Form1)) window->close();
      break;
    default:
      break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!show_main_window_on_screen(argc, argv)) return 77;

  // Two slices of silicon in a 5.43 A box and a thermal autostem of 48 configurations.
  SliceList& s = Form1->edit_supercell();
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2; j++)
      for (int k = 0; k < 2; k++)
        s.atoms.push_back(make_atom("Si", 0.7 + 2.7 * i, 0.7 + 2.7 * j, 0.7 + 2.7 * k, 0.05));
  for (int k = 0; k < 3; k++) {
    s.box.size[k] = 5.43;
    s.box.cell.m[k][k] = 5.43;
  }
  s.box.th = 2.715;
  s.reslice(2);
  Param_cl& P = Form1->param_table;
  for (int slot :
       {14, 15, 16, 17, 27, 28, 39, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85})
    P.set(slot, 0);
  const std::pair<int, float> values[] = {
      {135, 1},     {56, 64},  {50, 1},      {51, 1},   {132, 1},  {2, 11},  {54, 64}, {55, 64},
      {18, 200},    {8, 1.2f}, {1, -50},     {11, 0},   {6, 20},   {4, 60},  {5, 150}, {125, 0},
      {126, 5.43f}, {127, 0},  {128, 5.43f}, {129, 16}, {130, 16}, {131, 0}, {12, 0},  {13, 0},
      {20, 0},      {22, 0},   {7, 5.43f},   {30, 0},   {31, 0},   {32, 0},  {33, 0},  {52, 5.43f},
      {53, 5.43f},  {150, 1},  {3, 48},      {0, 300}};
  for (auto [slot, v] : values) P.set(slot, v);
  Form1->edit_options().n_version = 2;
  immagini small(8, 8, 1);
  small.write_t32("small.tif");

  // Qt does not fire a timer again inside its own handler: a second one answers the message boxes
  // that an action of the first opens.
  QTimer turner, answerer;
  QObject::connect(&turner, &QTimer::timeout, &turn);
  QObject::connect(&answerer, &QTimer::timeout, &answer_boxes);
  turner.start(5);
  answerer.start(30);
  clock_ms.start();

  const int before = Form1->archive.count();
  QAction* autostem = menu_action({"Sim_driver", "STEM", "autostem"});
  check(autostem != nullptr, "Sim_driver > STEM > autostem is in the menu bar");
  if (autostem) autostem->trigger();
  const double seconds = clock_ms.elapsed() / 1000.0;
  turner.stop();
  for (int i = 0; i < 20; i++) QCoreApplication::processEvents();
  answerer.stop();

  std::printf("run of %.2f s, %d turns, longest gap %lld ms, %d console lines during the run\n", seconds,
              turns, static_cast<long long>(longest_gap_ms), last_lines - first_lines);
  check(seconds > 0.5, "the run lasts long enough to watch");
  // The loop waits 40 ms between turns: on an idle machine it turns about every 50 ms. A machine
  // busy with other work may hold a turn back for a while, so the check asks what a blocked loop
  // cannot do (a blocked loop turns never, or once across the run): many turns, and no gap as long
  // as a fifth of the run.
  check(turns >= 10 && longest_gap_ms < seconds * 1000 / 5, "the event loop kept turning while autostem ran");
  check(last_lines - first_lines >= 6, "autostem's lines reached the console while it ran");
  check(cut_turns == 0, "each line reached the console whole");
  check(archive_during == before + 1, "File > Open Image t32 opened its image during the run");
  check(Form1->archive.count() == before + 2, "the run then appended its result");
  auto shown = [](const std::string& text) {
    for (const std::string& m : messages)
      if (m.find(text) != std::string::npos) return true;
    return false;
  };
  check(shown("Sim_driver > STEM > autostem cannot start while autostem is running"),
        "a second autostem was refused, naming the running program");
  check(shown("autostem is still running: close the window once it has ended"),
        "closing the window was refused");
  check(Form1->Visible() && Form1->ModalResult() == ui::mrNone, "the window stayed open");
  for (const std::string& m : messages) std::printf("message: %s\n", m.c_str());

  std::printf("%s\n", failures == 0 ? "1 passed, 0 failed" : "run failed");
  std::fflush(stdout);
  ::Application.release_forms();
  return failures == 0 ? 0 : 1;
}
