// SPDX-License-Identifier: GPL-3.0-or-later
// Event types of the form library: shift state, mouse buttons, key codes, handler signatures.
// Handlers are std::function values; ui::bind turns a member function into one.
#pragma once

#include <functional>

namespace ui {

class Component;

// Shift keys and mouse buttons held during an input event.
enum ShiftFlag : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32,
                            ssDouble = 64 };

struct ShiftState {
  unsigned bits = 0;
  ShiftState() = default;
  ShiftState(unsigned b) : bits(b) {}  // NOLINT: built from ssShift | ssCtrl
  bool Contains(unsigned flag) const { return (bits & flag) == flag && flag != 0; }
  bool empty() const { return bits == 0; }
  bool operator==(const ShiftState&) const = default;
};

enum MouseButton : int { mbLeft = 0, mbRight = 1, mbMiddle = 2 };

// What a form does when it is closed: nothing, hide it (the default), free it, minimise it.
enum CloseAction : int { caNone = 0, caHide = 1, caFree = 2, caMinimize = 3 };

// Virtual key codes (letters and digits are their upper-case ASCII codes).
enum VirtualKey : unsigned short {
  VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_SHIFT = 16, VK_CONTROL = 17, VK_MENU = 18,
  VK_ESCAPE = 27, VK_SPACE = 32, VK_PRIOR = 33, VK_NEXT = 34, VK_END = 35, VK_HOME = 36,
  VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40, VK_INSERT = 45, VK_DELETE = 46,
  VK_ADD = 107, VK_SUBTRACT = 109, VK_F1 = 112, VK_F2, VK_F3, VK_F4, VK_F5, VK_F6, VK_F7, VK_F8,
  VK_F9, VK_F10, VK_F11, VK_F12
};

using NotifyEvent = std::function<void(Component* Sender)>;
using MouseEvent = std::function<void(Component* Sender, MouseButton Button, ShiftState Shift, int X, int Y)>;
using MouseMoveEvent = std::function<void(Component* Sender, ShiftState Shift, int X, int Y)>;
// Key may be set to 0 by a handler to swallow the key.
using KeyEvent = std::function<void(Component* Sender, unsigned short& Key, ShiftState Shift)>;
using KeyPressEvent = std::function<void(Component* Sender, char& Key)>;
using CloseEvent = std::function<void(Component* Sender, CloseAction& Action)>;
using CloseQueryEvent = std::function<void(Component* Sender, bool& CanClose)>;
// Target is the control the drag ended on (null when none); X, Y in that control's coordinates.
using EndDragEvent = std::function<void(Component* Sender, Component* Target, int X, int Y)>;

// Binds a member function as a handler: Button1->OnClick = ui::bind(this, &TForm1::Button1Click).
template <class Obj, class Ret, class... Args>
std::function<Ret(Args...)> bind(Obj* object, Ret (Obj::*method)(Args...)) {
  return [object, method](Args... args) { return (object->*method)(std::forward<Args>(args)...); };
}

// Fires a handler when it is set.
template <class Handler, class... Args>
void fire(const Handler& handler, Args&&... args) {
  if (handler) handler(std::forward<Args>(args)...);
}

}  // namespace ui
