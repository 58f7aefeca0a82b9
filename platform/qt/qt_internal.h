// SPDX-License-Identifier: GPL-3.0-or-later
// The on-screen backend's inner parts: the backend object, the peers that hold the widgets,
// and the helpers shared by its source files (colours, bitmaps, filters, menus, input).
#pragma once

#include <QEvent>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/ui/backend.h"
#include "platform/ui/controls.h"

class QAction;
class QMenu;
class QMenuBar;
class QPainter;

namespace qtbackend {

// The kinds of widgets a control can be shown with.
enum class Kind {
  Form, Label, Button, Edit, Memo, CheckBox, Radio, RadioGroup, GroupBox, Panel, Bevel, Combo, List,
  Spin, UpDown, Track, Scroll, Progress, Shape, Status, ToolBar, ToolButton, Pages, Sheet, Image,
  Chart, Grid, Tree, Plain
};

// What the backend keeps with each control: its widget and, for containers, where children go.
class ControlPeer : public ui::Peer {
 public:
  ~ControlPeer() override;
  Kind kind = Kind::Plain;
  QPointer<QWidget> widget;     // the control's widget (a form's top-level window)
  QPointer<QWidget> container;  // where child controls stand (a form's client area)
  QPointer<QMenuBar> menubar;   // a form's main menu
  std::vector<QPointer<QWidget>> parts;  // radio buttons of a group, arrows of an up-down
  bool pressed_inside = false;  // a left press on a control clicked on release
  bool mouse_down = false;      // a button is held over the control
};

// A widget painted by a function (shapes, bevels, images, charts, status bars, panels).
class PaintedWidget : public QWidget {
 public:
  explicit PaintedWidget(QWidget* parent) : QWidget(parent) {}
  std::function<void(QPainter&, PaintedWidget&)> paint;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A form's top-level window: the main menu on top, the client area (where controls stand) below.
class FormWindow : public QWidget {
 public:
  FormWindow();
  PaintedWidget* client;
  QMenuBar* menubar = nullptr;
  int menu_height() const;
  // Sizes the window so that the client area is w x h.
  void set_client_size(int w, int h);
  void place_parts();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
};

class QtBackend : public ui::Backend {
 public:
  int message_box(const std::string& text, const std::string& caption, int buttons) override;
  void process_messages() override;
  void run_modal(ui::Form& form) override;
  void changed(ui::Control& control, ui::Change what) override;
  void destroyed(ui::Control& control) override;
  void repaint(ui::Control& control) override;
  void menu_changed(ui::MenuItem& item) override;
  void menu_destroyed(ui::MenuItem& item) override;
  void popup_menu(ui::PopupMenu& menu, ui::Control* control, int x, int y) override;
  bool open_dialog(ui::OpenDialog& dialog) override;
  bool save_dialog(ui::SaveDialog& dialog) override;
  bool color_dialog(ui::ColorDialog& dialog) override;

  // The control a widget shows (walking up to the nearest widget that shows one); null when none.
  ui::Control* control_at(QWidget* widget) const;
  // The control this very widget shows, when it is still alive.
  ui::Control* control_of(QWidget* widget) const { return controls_.value(widget, nullptr); }
  ControlPeer* peer_of(const ui::Control& control) const;
  // Creates the widgets of a visible form and of everything on it that has none yet.
  void build_pending();
  QWidget* widget_for(ui::Control& control);

  // Input from Qt, seen once per event before the widget handles it; true swallows the event.
  bool input_event(QWidget* receiver, QEvent* event);
  // The top-level window asked to close, or was resized or moved by the user.
  void window_close(ui::Form& form);
  void window_resized(ui::Form& form, int client_width, int client_height);  // also re-docks bars
  void window_moved(ui::Form& form, int left, int top);
  void client_painted(ui::Form& form);

  // Model -> widget; the guard keeps widget signals from feeding the change back.
  struct Syncing {
    explicit Syncing(QtBackend& b) : b(b) { ++b.syncing_; }
    ~Syncing() { --b.syncing_; }
    QtBackend& b;
  };
  bool syncing() const { return syncing_ > 0; }

  // Runs a user-input call on the control shown by `widget`, then mirrors the control's state
  // back into the widget (the control may have refused or changed the input).
  void feed(QWidget* widget, const std::function<void(ui::Control&)>& input);
  // Handler depth: widgets are deleted later while input or a handler is being dispatched.
  int dispatch_depth = 0;
  void forget_widget(QWidget* widget) { controls_.remove(widget); }
  // Image controls are drawn on through their bitmap's canvas, which tells nobody: after user
  // input (whose handlers may have drawn) and in process_messages the shown images are repainted.
  // `now` marks them for the next paint at once, else at the next turn of the loop.
  void refresh_images(bool now = false);

 private:
  friend class ControlPeer;
  void schedule_pass();
  void ensure_peers(ui::Control& control);
  void create_peer(ui::Control& control);
  void register_widget(QWidget* widget, ui::Control& control);
  void apply(ui::Control& control, ui::Change what);
  void apply_all(ui::Control& control);
  void apply_bounds(ui::Control& control, ControlPeer& peer);
  void apply_visible(ui::Control& control, ControlPeer& peer);
  // Places the status and tool bars of the container that were given no size along its edges.
  void dock_bars(ui::WinControl& container);
  void apply_text(ui::Control& control, ControlPeer& peer);
  void apply_value(ui::Control& control, ControlPeer& peer);
  void apply_items(ui::Control& control, ControlPeer& peer);
  void apply_look(ui::Control& control, ControlPeer& peer);
  void apply_hint(ui::Control& control, ControlPeer& peer);
  void apply_focus(ui::Form& form);
  void layout_radio_group(ui::RadioGroup& group, ControlPeer& peer);
  // Whether a tab sheet is a page of a shown page control (which places and shows it).
  bool in_tabs(ui::Control& sheet) const;
  void rebuild_tabs(ui::PageControl& pages, ControlPeer& peer);
  // Presses the button that Enter or Escape over `focused` presses (ui::button_for_key);
  // false when there is none.
  bool press_key_button(ui::Control& focused, unsigned short vk);
  template <class Event, class Key, class... Rest>
  void route_key(ui::Control& control, Event ui::Control::*event, Key& key, Rest... rest);

  // Menus (qt_menus.cpp).
  void apply_menu(ui::Form& form, ControlPeer& peer);
  void fill_menu(QMenu* menu, ui::MenuItem& item, QHash<QAction*, ui::MenuItem*>* popup_map);
  void update_action(QAction* action, ui::MenuItem& item);
  void schedule_menu_rebuild();

  int syncing_ = 0;
  bool pass_scheduled_ = false;
  bool menu_rebuild_scheduled_ = false;
  int modal_depth_ = 0;
  // Forms are kept as controls: a form being destroyed is no longer a Form when it says so.
  QSet<ui::Control*> forms_;          // forms that have been told of a change
  QSet<ui::Control*> painting_;       // forms inside OnPaint
  QSet<ui::Control*> paint_pending_;
  QHash<QWidget*, ui::Control*> controls_;
  std::vector<QPointer<QWidget>> image_widgets_;
  bool image_refresh_scheduled_ = false;
  QHash<QAction*, ui::MenuItem*> action_items_;
  QHash<ui::MenuItem*, QPointer<QAction>> item_actions_;
  QHash<ui::MenuItem*, std::vector<ui::MenuItem*>> built_children_;
};

QtBackend& backend();

// Packed colour (red + 256 green + 65536 blue) <-> Qt colour.
QColor to_qcolor(int packed);
int from_qcolor(const QColor& colour);
// The bitmap as a Qt image; with `transparent` the bitmap's transparent colour gets alpha 0.
QImage to_qimage(const gfx::Bitmap& bitmap, bool transparent = false);
gfx::Bitmap from_qimage(const QImage& image);

// "text|pattern;pattern|..." as Qt name filters ("text (pattern pattern)"); each pattern is
// offered in its lower- and upper-case spellings too, since file systems here tell case apart.
QStringList name_filters(const std::string& filter);

// Qt key -> virtual key code (0 when the key has none).
unsigned short virtual_key(int qt_key, bool keypad);

// Passes mouse input of a chart view on to its chart (zoom by dragging, clicks on series).
void chart_mouse(ui::Control& view, QEvent::Type type, ui::MouseButton button, unsigned shift, int x, int y);

// StringGrid and TreeView widgets (qt_grids.cpp): made empty, then mirrored from the control;
// `items` rebuilds the cells or nodes, otherwise only the current cell or node and the options.
QWidget* make_grid_widget(QWidget* parent);
void apply_grid(ui::StringGrid& grid, QWidget* widget, bool items);
QWidget* make_tree_widget(QWidget* parent);
void apply_tree(ui::TreeView& view, QWidget* widget, bool items);

// Installs the system clipboard hook (qt_clipboard.cpp).
void install_clipboard();

QString qstr(const std::string& s);
std::string utf8(const QString& s);

}  // namespace qtbackend
