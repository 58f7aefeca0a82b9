// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a modeless tool window of the main window. One window of each kind is open at a time:
// while it is open (its flag 0) a further request only brings it to the front; otherwise a new
// window is built with the application object as owner, stored in the kind's pointer and shown,
// and the flag becomes 0. The window's own close handler sets the flag back to 1, so the next
// request builds a new window; the closed one stays owned by the application object.
#pragma once

#include "platform/ui/application.h"

// build() makes and fills the window (before it is shown) and returns it.
template <class Window, class Build>
Window* open_tool_window(Window*& window, unsigned char& closed, Build build) {
  if (closed == 0 && window != nullptr) {
    window->BringToFront();
    return window;
  }
  window = build();
  window->Show();
  closed = 0;
  return window;
}

// The same for a window whose constructor takes only its owner.
template <class Window>
Window* open_tool_window(Window*& window, unsigned char& closed) {
  return open_tool_window(window, closed, [] { return new Window(&::Application); });
}
