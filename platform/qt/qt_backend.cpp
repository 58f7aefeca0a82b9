// SPDX-License-Identifier: GPL-3.0-or-later
// The on-screen backend: start-up, change notices, modal runs, painting and user input.
// Widgets are made lazily, at show time or at the next turn of the event loop, from the model's state.
#include "platform/qt/qt_backend.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTimer>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdlib>

#include "platform/os/process.h"
#include "platform/qt/qt_internal.h"
#include "platform/ui/key_buttons.h"

namespace qtbackend {

namespace {

// The application object sees every event once, at its first receiver, before any widget does:
// our input events fire there, and propagation to parents does not repeat them.
class MarvitelApplication : public QApplication {
 public:
  MarvitelApplication(int& argc, char** argv) : QApplication(argc, argv) {}

  bool notify(QObject* receiver, QEvent* event) override {
    ++backend().dispatch_depth;
    bool done = false;
    if (receiver->isWidgetType()) {
      QPointer<QObject> alive(receiver);
      done = backend().input_event(static_cast<QWidget*>(receiver), event) || !alive;
    }
    bool result = done ? true : QApplication::notify(receiver, event);
    --backend().dispatch_depth;
    switch (event->type()) {
      case QEvent::MouseButtonPress: case QEvent::MouseButtonRelease: case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove: case QEvent::KeyPress: case QEvent::KeyRelease: case QEvent::Wheel:
        if (receiver->isWidgetType()) backend().refresh_images();
        break;
      default:
        break;
    }
    return result;
  }
};

bool env_set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// Whether a Qt application can start here: tried in a child process, because Qt ends the
// process when its platform cannot be opened.
bool display_opens(int argc, char** argv) {
  if (!env_set("DISPLAY") && !env_set("WAYLAND_DISPLAY") && !env_set("QT_QPA_PLATFORM")) return false;
  // Platforms that draw into memory always open: no probe needed.
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr && (std::strcmp(platform, "offscreen") == 0 || std::strcmp(platform, "minimal") == 0))
    return true;
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (FILE* null = std::fopen("/dev/null", "w")) dup2(fileno(null), 2);
    QApplication probe(argc, argv);
    _exit(0);
  }
  // A probe that neither opens nor fails within ten seconds counts as no display.
  int status = 0;
  for (int waited_ms = 0;; waited_ms += 20) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) return false;
    if (waited_ms >= 10000) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return false;
    }
    usleep(20000);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ui::ShiftState shift_of(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons = Qt::NoButton) {
  unsigned bits = 0;
  if (mods & Qt::ShiftModifier) bits |= ui::ssShift;
  if (mods & Qt::ControlModifier) bits |= ui::ssCtrl;
  if (mods & Qt::AltModifier) bits |= ui::ssAlt;
  if (buttons & Qt::LeftButton) bits |= ui::ssLeft;
  if (buttons & Qt::RightButton) bits |= ui::ssRight;
  if (buttons & Qt::MiddleButton) bits |= ui::ssMiddle;
  return ui::ShiftState(bits);
}

bool mouse_button(Qt::MouseButton b, ui::MouseButton& out) {
  switch (b) {
    case Qt::LeftButton: out = ui::mbLeft; return true;
    case Qt::RightButton: out = ui::mbRight; return true;
    case Qt::MiddleButton: out = ui::mbMiddle; return true;
    default: return false;
  }
}

// Controls that report a click when the left button is released over them; the others click
// through their widget's own signal (buttons, boxes, lists).
bool clicks_on_release(Kind k) {
  switch (k) {
    case Kind::Form: case Kind::Label: case Kind::Panel: case Kind::GroupBox: case Kind::Shape:
    case Kind::Image: case Kind::Chart: case Kind::Status: case Kind::Progress: case Kind::Sheet:
    case Kind::Bevel: case Kind::Plain:
      return true;
    default:
      return false;
  }
}

bool installed = false;

}  // namespace

QtBackend& backend() {
  // Never destroyed: peers may still delete widgets during static destruction.
  static QtBackend* instance = new QtBackend;
  return *instance;
}

bool install(int& argc, char** argv) {
  if (installed) {
    ::Application.set_backend(&backend());
    return true;
  }
  if (QCoreApplication::instance()) {
    std::fprintf(stderr, "an application object exists already; staying headless\n");
    return false;
  }
  if (!display_opens(argc, argv)) return false;
  new MarvitelApplication(argc, argv);
  // Qt takes the user's locale; the program's printf and scanf formats need a decimal point.
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setQuitOnLastWindowClosed(false);
  ::Application.set_backend(&backend());
  install_clipboard();
  // While a command waits for a suite program the event loop keeps turning: the windows repaint,
  // the console shows the program's lines, and input is handled (commands refuse what cannot run
  // alongside the program).
  os::set_wait_hook([] { ::Application.process_messages(); });
  installed = true;
  return true;
}

QWidget* widget_of(ui::Control& control) { return backend().widget_for(control); }

// ---- peers and forms -------------------------------------------------------------------------

ControlPeer::~ControlPeer() {
  QtBackend& b = backend();
  std::vector<QWidget*> all;
  if (widget) all.push_back(widget);
  if (container) all.push_back(container);
  for (auto& p : parts)
    if (p) all.push_back(p);
  for (QWidget* w : all) b.forget_widget(w);
  if (!widget) return;
  widget->hide();
  // A widget may be on the call stack of the event being handled: let Qt delete it afterwards.
  if (b.dispatch_depth > 0)
    widget->deleteLater();
  else
    delete widget.data();
}

FormWindow::FormWindow() : QWidget(nullptr), client(new PaintedWidget(this)) {
  client->paint = [this](QPainter&, PaintedWidget&) {
    if (auto* form = dynamic_cast<ui::Form*>(backend().control_of(client))) backend().client_painted(*form);
  };
}

int FormWindow::menu_height() const { return menubar && !menubar->isHidden() ? menubar->sizeHint().height() : 0; }

void FormWindow::set_client_size(int w, int h) {
  QSize size(w, h + menu_height());
  if (size != this->size()) resize(size);
  place_parts();
}

void FormWindow::place_parts() {
  int mh = menu_height();
  if (menubar) menubar->setGeometry(0, 0, width(), mh);
  client->setGeometry(0, mh, width(), height() - mh);
}

void FormWindow::closeEvent(QCloseEvent* event) {
  // The form decides (OnCloseQuery, OnClose); the window follows its Visible.
  event->ignore();
  if (auto* form = dynamic_cast<ui::Form*>(backend().control_of(this))) backend().window_close(*form);
}

void FormWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place_parts();
  if (auto* form = dynamic_cast<ui::Form*>(backend().control_of(this)))
    backend().window_resized(*form, width(), height() - menu_height());
}

void FormWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (auto* form = dynamic_cast<ui::Form*>(backend().control_of(this))) backend().window_moved(*form, x(), y());
}

ControlPeer* QtBackend::peer_of(const ui::Control& control) const {
  return dynamic_cast<ControlPeer*>(control.peer());
}

ui::Control* QtBackend::control_at(QWidget* widget) const {
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    if (qobject_cast<QMenuBar*>(w) || qobject_cast<QMenu*>(w)) return nullptr;
    if (ui::Control* c = controls_.value(w, nullptr)) return c;
  }
  return nullptr;
}

QWidget* QtBackend::widget_for(ui::Control& control) {
  if (ui::Form* f = control.ParentForm(); f && f->Visible()) ensure_peers(*f);
  ControlPeer* p = peer_of(control);
  return p ? p->widget.data() : nullptr;
}

void QtBackend::register_widget(QWidget* widget, ui::Control& control) {
  controls_.insert(widget, &control);
  QObject::connect(widget, &QObject::destroyed, [widget] { backend().forget_widget(widget); });
}

void QtBackend::schedule_pass() {
  if (pass_scheduled_ || !QCoreApplication::instance()) return;
  pass_scheduled_ = true;
  QTimer::singleShot(0, QCoreApplication::instance(), [this] {
    pass_scheduled_ = false;
    build_pending();
  });
}

void QtBackend::build_pending() {
  const auto forms = forms_.values();
  for (ui::Control* c : forms) {
    if (!forms_.contains(c)) continue;  // freed by an earlier step of this pass
    auto* form = dynamic_cast<ui::Form*>(c);
    if (form && form->Visible()) ensure_peers(*form);
  }
}

void QtBackend::ensure_peers(ui::Control& control) {
  ControlPeer* p = peer_of(control);
  if (p && !p->widget) {
    control.set_peer(nullptr);
    p = nullptr;
  }
  bool created = false;
  if (!p) {
    create_peer(control);
    p = peer_of(control);
    if (!p) return;
    created = true;
  }
  if (auto* container = dynamic_cast<ui::WinControl*>(&control))
    for (int i = 0; i < container->ControlCount(); ++i) ensure_peers(*container->Controls(i));
  if (auto* pages = dynamic_cast<ui::PageControl*>(&control)) rebuild_tabs(*pages, *p);
  // A window is shown once everything on it exists.
  if (created && p->kind == Kind::Form) apply_visible(control, *p);
}

void QtBackend::changed(ui::Control& control, ui::Change what) {
  if (ui::Form* f = control.ParentForm()) forms_.insert(f);
  ControlPeer* p = peer_of(control);
  auto* form = dynamic_cast<ui::Form*>(&control);
  if (form && what == ui::Change::Visible && form->Visible()) {
    // A form being shown gets all its widgets now, so that it appears at once.
    ensure_peers(*form);
    p = peer_of(control);
    if (p) apply_visible(control, *p);
    return;
  }
  if (!p || !p->widget) {
    schedule_pass();
    return;
  }
  if (what == ui::Change::Parent) {
    // Rebuilt under the new parent at the next pass.
    control.set_peer(nullptr);
    schedule_pass();
    return;
  }
  apply(control, what);
}

void QtBackend::destroyed(ui::Control& control) {
  forms_.remove(&control);
  painting_.remove(&control);
  paint_pending_.remove(&control);
}

void QtBackend::repaint(ui::Control& control) {
  build_pending();
  ControlPeer* p = peer_of(control);
  if (p && p->kind == Kind::Form) {
    if (!painting_.contains(&control)) {
      painting_.insert(&control);
      static_cast<ui::Form&>(control).user_paint();
      painting_.remove(&control);
    }
    p = peer_of(control);
    if (p && p->container && p->widget && p->widget->isVisible()) p->container->repaint();
    return;
  }
  if (p && p->widget && p->widget->isVisible()) p->widget->repaint();
  // Updates posted by changes made just before (a label's new caption) reach the screen too.
  if (QCoreApplication::instance()) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
  }
}

void QtBackend::client_painted(ui::Form& form) {
  // OnPaint runs after the paint event, never inside it: its drawing may repaint controls.
  if (!form.OnPaint || painting_.contains(&form) || paint_pending_.contains(&form)) return;
  paint_pending_.insert(&form);
  ui::Control* key = &form;
  QTimer::singleShot(0, QCoreApplication::instance(), [this, key] {
    if (!paint_pending_.remove(key)) return;  // the form is gone
    auto* f = dynamic_cast<ui::Form*>(key);
    if (!f || painting_.contains(key)) return;
    painting_.insert(key);
    ++dispatch_depth;
    f->user_paint();
    --dispatch_depth;
    painting_.remove(key);
  });
}

void QtBackend::window_close(ui::Form& form) {
  ++dispatch_depth;
  form.user_close();
  --dispatch_depth;
}

void QtBackend::window_resized(ui::Form& form, int client_width, int client_height) {
  dock_bars(form);
  if (syncing() || !form.Visible()) return;
  if (client_width == form.ClientWidth() && client_height == form.ClientHeight()) return;
  ++dispatch_depth;
  form.user_resize(client_width + 2 * ui::Form::kFrameWidth,
                   client_height + ui::Form::kTitleHeight + ui::Form::kFrameWidth);
  --dispatch_depth;
}

void QtBackend::window_moved(ui::Form& form, int left, int top) {
  if (syncing() || !form.Visible()) return;
  if (left == form.Left() && top == form.Top()) return;
  form.SetBounds(left, top, form.Width(), form.Height());
}

void QtBackend::feed(QWidget* widget, const std::function<void(ui::Control&)>& input) {
  if (syncing()) return;
  ui::Control* c = control_of(widget);
  if (!c) return;
  ++dispatch_depth;
  input(*c);
  --dispatch_depth;
  // The control may be gone, or may have refused or changed the value: show what it holds.
  if (control_of(widget) == c)
    if (ControlPeer* p = peer_of(*c)) {
      apply_value(*c, *p);
      apply_text(*c, *p);
    }
}

// ---- modal runs and the event loop -----------------------------------------------------------

void QtBackend::refresh_images(bool now) {
  if (now) {
    std::erase_if(image_widgets_, [](const QPointer<QWidget>& w) { return !w; });
    for (const QPointer<QWidget>& w : image_widgets_)
      if (w->isVisible()) w->update();
    return;
  }
  if (image_refresh_scheduled_ || !QCoreApplication::instance()) return;
  image_refresh_scheduled_ = true;
  QTimer::singleShot(0, QCoreApplication::instance(), [this] {
    image_refresh_scheduled_ = false;
    refresh_images(true);
  });
}

void QtBackend::process_messages() {
  build_pending();
  refresh_images(true);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtBackend::run_modal(ui::Form& form) {
  ensure_peers(form);
  ControlPeer* p = peer_of(form);
  if (!p || !p->widget) return;
  apply_visible(form, *p);  // sets the window modal before it shows
  p->widget->raise();
  p->widget->activateWindow();
  ++modal_depth_;
  QEventLoop loop;
  while (!form.modal_done()) {
    // Released forms are freed only by the outermost run, where no handler is on the stack.
    if (modal_depth_ == 1) ::Application.free_released();
    loop.processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  --modal_depth_;
}

// ---- user input ------------------------------------------------------------------------------

bool QtBackend::input_event(QWidget* receiver, QEvent* event) {
  const QEvent::Type type = event->type();
  switch (type) {
    case QEvent::MouseButtonPress: case QEvent::MouseButtonRelease: case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: case QEvent::KeyPress: case QEvent::KeyRelease: case QEvent::FocusIn:
    case QEvent::ContextMenu:
      break;
    default:
      return false;
  }
  ui::Control* c = control_at(receiver);
  if (!c) return false;
  ControlPeer* p = peer_of(*c);
  if (!p || !p->widget) return false;
  // Dialogs, message boxes and pop-up lists opened over a form are not the form's.
  if (receiver->window() != p->widget->window()) return false;
  QWidget* area = p->kind == Kind::Form && p->container ? p->container.data() : p->widget.data();

  if (type == QEvent::ContextMenu) return c->PopupMenu() != nullptr;  // ours opens on release
  if (type == QEvent::FocusIn) {
    ui::Form* f = c->ParentForm();
    if (f && f != c) f->SetActiveControl(c);
    return false;
  }

  auto still_there = [this, receiver, c] { return control_at(receiver) == c; };

  if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
    auto* ke = static_cast<QKeyEvent*>(event);
    const unsigned short vk = virtual_key(ke->key(), ke->modifiers() & Qt::KeypadModifier);
    const ui::ShiftState shift = shift_of(ke->modifiers());
    ++dispatch_depth;
    if (type == QEvent::KeyRelease) {
      if (vk && !ke->isAutoRepeat()) c->user_key_up(vk, shift);
      --dispatch_depth;
      return false;
    }
    // Handlers may zero the key (the widget then never sees it) or replace the typed character.
    bool swallowed = false;
    if (vk) {
      unsigned short key = vk;
      route_key(*c, &ui::Control::OnKeyDown, key, shift);
      swallowed = key == 0;
    }
    const QString text = ke->text();
    if (!swallowed && still_there() && text.size() == 1 && text[0].unicode() < 256) {
      const char typed = static_cast<char>(text[0].unicode());
      char key = typed;
      route_key(*c, &ui::Control::OnKeyPress, key);
      if (key != typed) {
        swallowed = true;
        auto* edit = qobject_cast<QLineEdit*>(receiver);
        if (key > 31 && edit && still_there()) edit->insert(QString(QChar(key)));
      }
    }
    if (swallowed) {
      --dispatch_depth;
      return true;
    }
    if (still_there() && (vk == ui::VK_RETURN || vk == ui::VK_ESCAPE) && shift.empty())
      swallowed = press_key_button(*c, vk);
    --dispatch_depth;
    return swallowed || !still_there();
  }

  auto* me = static_cast<QMouseEvent*>(event);
  const QPoint pos = area->mapFromGlobal(me->globalPosition().toPoint());
  ui::ShiftState shift = shift_of(me->modifiers(), me->buttons());
  ui::MouseButton button = ui::mbLeft;
  const bool known_button = type == QEvent::MouseMove || mouse_button(me->button(), button);
  ++dispatch_depth;
  switch (type) {
    case QEvent::MouseMove:
      c->user_mouse_move(shift, pos.x(), pos.y());
      break;
    case QEvent::MouseButtonPress:
      if (mouse_button(me->button(), button)) {
        p->pressed_inside = button == ui::mbLeft;
        p->mouse_down = true;
        c->user_mouse_down(button, shift, pos.x(), pos.y());
      }
      break;
    case QEvent::MouseButtonDblClick:
      if (mouse_button(me->button(), button)) {
        c->user_dbl_click();
        if (still_there()) c->user_mouse_down(button, ui::ShiftState(shift.bits | ui::ssDouble), pos.x(), pos.y());
      }
      break;
    case QEvent::MouseButtonRelease:
      if (mouse_button(me->button(), button)) {
        const bool was_pressed = p->pressed_inside && button == ui::mbLeft;
        p->pressed_inside = false;
        p->mouse_down = false;
        c->user_mouse_up(button, shift, pos.x(), pos.y());
        if (was_pressed && still_there() && clicks_on_release(p->kind) && area->rect().contains(pos))
          c->user_click();
      }
      break;
    default:
      break;
  }
  if (p->kind == Kind::Chart && known_button && still_there()) chart_mouse(*c, type, button, shift.bits, pos.x(), pos.y());
  --dispatch_depth;
  return !still_there();
}

template <class Event, class Key, class... Rest>
void QtBackend::route_key(ui::Control& control, Event ui::Control::*event, Key& key, Rest... rest) {
  // The same route as the controls' user_key_* methods, keeping the key the handlers leave.
  if (!control.accepts_input()) return;
  ui::Form* form = control.ParentForm();
  if (form && form != &control && form->KeyPreview()) {
    ui::fire(form->*event, form, key, rest...);
    if (key == 0) return;
  }
  ui::fire(control.*event, &control, key, rest...);
}

bool QtBackend::press_key_button(ui::Control& focused, unsigned short vk) {
  // Which button Enter or Escape presses follows the same rule as headless.
  ui::Form* form = focused.ParentForm();
  ui::Button* b = form ? ui::button_for_key(*form, &focused, vk) : nullptr;
  if (!b) return false;
  ControlPeer* p = peer_of(*b);
  if (p && p->widget)
    feed(p->widget, [](ui::Control& c) { c.user_click(); });
  else
    b->user_click();
  return true;
}

}  // namespace qtbackend
