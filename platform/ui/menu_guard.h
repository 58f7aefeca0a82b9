// SPDX-License-Identifier: GPL-3.0-or-later
// A check made before a user's menu choice runs its command: a command in progress (one waiting for
// a program) refuses, with its own message, what cannot run beside it.
#pragma once

#include <functional>

namespace ui {

class MenuItem;

// The guard returns false to refuse the click (MenuItem::user_click then returns false). An empty
// guard lets every click run.
void set_menu_click_guard(std::function<bool(MenuItem&)> guard);

}  // namespace ui
