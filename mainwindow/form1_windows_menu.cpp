// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows menu: each entry opens its tool window once; while it is open a further request only
// brings it to the front, and after it was closed the next request builds a new one.
#include "mainwindow/form1.h"
#include "profiletools/profchooser.h"

std::vector<ui::MenuRow> TForm1::windows_menu_rows() {
  return {{"profiles1", "profiles", ui::bind(this, &TForm1::profiles1Click)}};
}

// Windows > profiles
void TForm1::profiles1Click(ui::Component*) { show_profiles(); }

void TForm1::show_profiles() {
  if (closed_profiles == 0 && profchooser != nullptr) {
    profchooser->BringToFront();
    return;
  }
  profchooser = new Tprofchooser(&::Application);
  for (int i = 0; i < profiles.get_count(); ++i) profchooser->elenco->Items().Add(profiles.get_item(i).name_text());
  profchooser->Show();
  closed_profiles = 0;
}
