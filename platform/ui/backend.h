// SPDX-License-Identifier: GPL-3.0-or-later
// What a backend (on-screen or headless) provides to the platform layer.
// Values live in our controls; a backend mirrors them into its peers and feeds user input back
// through the controls' user_* methods, which fire our events:
//   any control   user_mouse_down/up/move, user_click, user_dbl_click, user_key_down/up/press,
//                 user_end_drag
//   Edit, MaskEdit, ComboBox, SpinEdit  user_set_text     ComboBox, ListBox, RadioGroup  user_select
//   SpinEdit      user_set_value, user_step               UpDown     user_click_button
//   TrackBar      user_set_position                       ScrollBar  user_scroll
//   PageControl   user_select_page                        MenuItem   user_click
//   Form          user_close, user_resize, user_paint
// Between two input events (never inside a handler) a backend calls Application.free_released().
#pragma once

#include <string>

#include "platform/ui/control.h"

namespace ui {

class Form;
class Menu;
class MenuItem;
class PopupMenu;
class OpenDialog;
class SaveDialog;
class ColorDialog;

class Backend {
 public:
  virtual ~Backend() = default;

  // A modal message box; returns mrOk, mrCancel, mrYes or mrNo.
  virtual int message_box(const std::string& text, const std::string& caption, int buttons) = 0;
  // Handles pending input and paints, then returns (long commands call it).
  virtual void process_messages() {}

  // Runs the form modally. The form is already visible and marked modal. Handle input until
  // form.modal_done() is true (ask it after every event); a handler may open another modal form,
  // which nests a run. Returning earlier makes the result mrCancel (what this default does).
  virtual void run_modal(Form& form) { (void)form; }

  // A property of a control or form changed. Peers are made lazily: this may come for a control
  // with no peer yet, even from inside its constructor, so create peers when a form is shown or
  // at the next safe point, walking the form's controls.
  virtual void changed(Control& control, Change what) { (void)control; (void)what; }
  // The control is being destroyed: drop whatever refers to it (only its address is still valid;
  // its Peer is deleted right after this call).
  virtual void destroyed(Control& control) { (void)control; }
  // Paints the control now, synchronously.
  virtual void repaint(Control& control) { (void)control; }

  // A menu item was added, removed or changed (caption, enabled, visible, checked).
  virtual void menu_changed(MenuItem& item) { (void)item; }
  virtual void menu_destroyed(MenuItem& item) { (void)item; }
  // Opens the popup menu at x, y of the control (screen position when control is null).
  virtual void popup_menu(PopupMenu& menu, Control* control, int x, int y) {
    (void)menu; (void)control; (void)x; (void)y;
  }

  // File and colour dialogs: on acceptance fill FileName/Files (or Color) and return true.
  virtual bool open_dialog(OpenDialog& dialog) { (void)dialog; return false; }
  virtual bool save_dialog(SaveDialog& dialog) { (void)dialog; return false; }
  virtual bool color_dialog(ColorDialog& dialog) { (void)dialog; return false; }
};

}  // namespace ui
