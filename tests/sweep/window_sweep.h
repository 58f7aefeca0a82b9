// SPDX-License-Identifier: GPL-3.0-or-later
// The tool windows a user opens from the menus and the buttons in them, for the command sweep:
// each button is a command of its own ("Window <caption> > <button caption>") checked against the
// same promises as the menu entries.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/sweep/command_sweep.h"

namespace ui {
class Control;
class Form;
class MenuItem;
}  // namespace ui

namespace sweep {

// A tool window: the Name of its form and how a user opens it: a menu entry, then, for a window
// opened from another window, the button of that window (one per level).
struct window {
  const char* form_name;
  const char* caption;  // as the rows name it: the form's caption, or its Name where it has none
  std::vector<const char*> opened_by;
};

// Every tool window the sweep opens.
const std::vector<window>& windows();
// One row per button of every tool window (paths "Window <caption> > <button caption>").
const std::vector<row>& window_table();

// A button as the walk finds it in an open window.
struct window_button {
  std::string path;       // "Window <caption> > <button caption>"
  bool reachable = true;  // the user can click it in the window as it opens (after choosing its page)
};

// The control (a button or a check box, by caption) a user clicks in the window before the button
// where the button is hidden or disabled until then, or nullptr.
const char* clicked_before(const std::string& path);

// The buttons of the window as it opens on the standard operands, found in a child process
// (the window is opened there and thrown away with the child). `why` says what went wrong, if any.
std::vector<window_button> walk_window(ui::MenuItem* opener, const window& w, std::string& why);

// Opens the window and, in it, types `text` into its own typed field `own_field` (when >= 0),
// then clicks the button: how a case of a window's button starts. Returns false with the reason
// when the window or the button cannot be reached. `own_fields` gets the window's typed fields.
bool start_window_button(ui::MenuItem* opener, const window& w, const std::string& path, int own_field,
                         const char* text, int& own_fields, std::string& why);

// Stores a tool window keeps of its own and a refusal must leave as they were (the slice
// generator's undo copy: the supercell and the geometry that its UNDO brings back), named as the
// sweep reports them, with their bytes just before and just after the button's click; empty when
// the window keeps none or the click was not reached. Each is excused on success by `flag`.
struct window_store {
  unsigned flag = 0;
  std::string before, after;
};
std::map<std::string, window_store>& last_window_stores();

// When set, start_window_button browses the window before it clicks: every page of its page
// controls, every item of its lists and combo boxes, each arrow of its up-downs and spin edits, and
// back to what was shown, as a user looks around before pressing Ok.
extern bool browse_before_click;

// The image catalogue's menu entries, swept as buttons of its window ("Window image catalogue >
// <menu> > <entry>"): the sweep selects the list items of the images a row takes (arg1's, arg2's,
// arg3's) before it clicks the entry.
std::vector<row> catalogue_menu_rows();
// The entries of the popup a user opens on a thumbnail of the main window ("Thumbnail > <entry>"):
// menu entries of the main window, opened on the thumbnail of arg2's image.
std::vector<row> thumbnail_rows();
// Opens the thumbnail popup on the thumbnail that shows arg2's image.
void open_thumbnail_popup();

// The window a row's path names, or nullptr.
const window* window_of(const std::string& path);

}  // namespace sweep
