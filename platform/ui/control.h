// SPDX-License-Identifier: GPL-3.0-or-later
// The control base: geometry, visibility, enabled state, caption, hint, popup menu and input events,
// and WinControl, a control that holds others (forms, panels, group boxes, pages).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/component.h"
#include "platform/ui/events.h"

namespace ui {

class WinControl;
class Form;
class PopupMenu;

// What changed in a control; the backend re-reads the matching properties of its peer.
enum class Change {
  Bounds,    // Left, Top, Width, Height (and a form's client size)
  Visible,
  Enabled,   // also sent to the children of a container whose own Enabled changed
  Text,      // Caption or Text
  Value,     // the control's value: Checked/State, ItemIndex, Position, Value, Down, Selected, page
  Items,     // item lists, panels, columns
  Look,      // colour, font, cursor, shape, picture, read-only, orientation and other appearance
  Hint,      // Hint, ShowHint
  Parent,    // the control moved to another parent
  Menu,      // a form's main menu was set or changed
  ZOrder,    // BringToFront
  Focus,     // the form's active control changed
};

// Colour value meaning "the platform's default for this control".
constexpr int clDefaultColor = -1;

// Mouse cursor shapes.
enum CursorShape : int { crDefault = 0, crArrow = -2, crCross = -3, crIBeam = -4, crSizeAll = -22,
                    crHourGlass = -11, crDrag = -12, crHandPoint = -21 };

struct TextFont {
  std::string Name = "DejaVu Sans";
  int Size = 8;                 // points
  int Color = 0;                // packed colour
  bool Bold = false;
  bool Italic = false;
  bool operator==(const TextFont&) const = default;
};

// Backend data kept with a control (the on-screen widget); owned by the control.
class Peer {
 public:
  virtual ~Peer() = default;
};

class Control : public Component {
 public:
  // The control stands on its owner when the owner is a container; SetParent moves it.
  explicit Control(Component* owner) : Control(owner, false) {}
  ~Control() override;

  WinControl* Parent() const { return parent_; }
  void SetParent(WinControl* parent);
  // The form the control stands on (itself for a form), null when it is on none.
  Form* ParentForm() const;

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int v) { SetBounds(left_, v, width_, height_); }
  void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
  // Negative sizes are taken as 0.
  virtual void SetBounds(int left, int top, int width, int height);

  bool Visible() const { return visible_; }
  virtual void SetVisible(bool visible);
  virtual void Show() { SetVisible(true); }
  virtual void Hide() { SetVisible(false); }
  // Visible, and so is every parent up to the form (the form itself included).
  bool IsShowing() const;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled, and so is every parent: a disabled panel or group box disables what it holds.
  bool IsEnabled() const;

  // Caption and Text are the same text (a label's caption, an edit's contents).
  const std::string& Caption() const { return text_; }
  void SetCaption(const std::string& caption) { SetText(caption); }
  const std::string& Text() const { return text_; }
  virtual void SetText(const std::string& text);

  // "short|long": the short part is the tool tip, the long part goes to the status line.
  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& hint);
  std::string ShortHint() const;
  std::string LongHint() const;
  bool ShowHint() const { return show_hint_; }
  void SetShowHint(bool show);

  ui::PopupMenu* PopupMenu() const { return popup_menu_; }
  void SetPopupMenu(ui::PopupMenu* menu);

  int Color() const { return color_; }
  void SetColor(int color);
  const TextFont& Font() const { return font_; }
  void SetFont(const TextFont& font);
  int Cursor() const { return cursor_; }
  void SetCursor(int cursor);

  // The form's active control becomes this one.
  void SetFocus();
  bool Focused() const;
  virtual void BringToFront();

  // Paints the control now (the backend paints synchronously; headless a form runs OnPaint).
  void Repaint();
  void Refresh() { Repaint(); }
  void Invalidate() { Repaint(); }

  // What a click does, run from code as well as by the user: fires OnClick
  // (buttons first pass their modal result to the form).
  virtual void Click();

  NotifyEvent OnClick;
  NotifyEvent OnDblClick;
  // The control became, or stopped being, its form's active control (focus entered or left it).
  NotifyEvent OnEnter;
  NotifyEvent OnExit;
  MouseEvent OnMouseDown;
  MouseEvent OnMouseUp;
  MouseMoveEvent OnMouseMove;
  EndDragEvent OnEndDrag;
  KeyEvent OnKeyDown;
  KeyEvent OnKeyUp;
  KeyPressEvent OnKeyPress;

  // Input from the user, fed by the backend (and by tests). Each returns false and does nothing
  // when the control cannot take input: hidden, or disabled itself or through a parent.
  // Coordinates are in the control's own pixels. A click is reported as mouse down, mouse up,
  // then user_click; a right button release over a control with a popup menu opens that menu.
  // A click on a control marked SetRefusedDuringRuns is refused while a program runs
  // (menu_guard.h).
  virtual bool user_click();
  bool user_dbl_click();
  // "<form caption> > <control caption>", as a refusal names the command.
  std::string command_path() const;
  bool user_mouse_down(MouseButton button, ShiftState shift, int x, int y);
  bool user_mouse_up(MouseButton button, ShiftState shift, int x, int y);
  bool user_mouse_move(ShiftState shift, int x, int y);
  bool user_end_drag(Control* target, int x, int y);
  // A left button pressed and released this many pixels apart (or more) along x or y ends a
  // drag: user_mouse_up fires OnEndDrag (target this control when released over it, else null).
  static constexpr int drag_threshold = 5;
  // Key events go first to the form when its KeyPreview is on; a handler may zero the key.
  bool user_key_down(unsigned short key, ShiftState shift);
  bool user_key_up(unsigned short key, ShiftState shift);
  bool user_key_press(char key);
  // The user typed or edited the text (text boxes); other controls ignore it.
  virtual bool user_set_text(const std::string& text);
  // Where the mouse last was over this control (double clicks carry no position).
  int last_mouse_x() const { return mouse_x_; }
  int last_mouse_y() const { return mouse_y_; }

  // Whether the control can take user input now.
  bool accepts_input() const { return IsShowing() && IsEnabled(); }

  Peer* peer() const { return peer_.get(); }
  void set_peer(std::unique_ptr<Peer> peer) { peer_ = std::move(peer); }

 protected:
  // A top-level control (a form) stands on no parent whatever its owner.
  Control(Component* owner, bool top_level);
  // Tells the backend that a property changed.
  void changed(Change what);
  void Notification(Component* removed) override;
  // Sets the text without the change event, for controls whose text follows their value.
  void set_text_silently(const std::string& text);
  // Called after the size changed (forms fire OnResize).
  virtual void resized() {}
  // Called after the effective enabled state may have changed (containers pass it on).
  virtual void enabled_changed() { changed(Change::Enabled); }

 private:
  friend class WinControl;
  WinControl* parent_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true;
  bool enabled_ = true;
  std::string text_;
  std::string hint_;
  bool show_hint_ = false;
  ui::PopupMenu* popup_menu_ = nullptr;
  int color_ = clDefaultColor;
  TextFont font_;
  int cursor_ = crDefault;
  int mouse_x_ = 0, mouse_y_ = 0;
  int drag_from_x_ = 0, drag_from_y_ = 0;
  bool left_down_ = false;
  std::unique_ptr<Peer> peer_;
};

class WinControl : public Control {
 public:
  explicit WinControl(Component* owner) : Control(owner) {}
  ~WinControl() override;

 protected:
  WinControl(Component* owner, bool top_level) : Control(owner, top_level) {}

 public:
  // The controls standing on this one, in the order they were placed.
  int ControlCount() const { return static_cast<int>(children_.size()); }
  Control* Controls(int i) const;

 protected:
  void enabled_changed() override;

 private:
  friend class Control;
  std::vector<Control*> children_;
};

// Creates a control owned by `owner`, standing on `parent`, with a name and geometry:
//   answer1 = ui::make<ui::MaskEdit>(this, this, "answer1", 120, 16, 80, 21);
template <class T>
T* make(Component* owner, WinControl* parent, const std::string& name, int left, int top, int width,
        int height) {
  T* control = new T(owner);
  control->SetName(name);
  if (parent != control->Parent()) control->SetParent(parent);
  control->SetBounds(left, top, width, height);
  return control;
}

}  // namespace ui
