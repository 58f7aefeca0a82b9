// SPDX-License-Identifier: GPL-3.0-or-later
// The about box: the program's version, build type and credits, the latest available version asked
// once from the version address (MARVITEL_VERSION_URL) while the box is built, and a button that
// opens the project's web page (MARVITEL_PROJECT_URL) in the user's browser.
#pragma once

#include <string>

#include "platform/ui/controls.h"

// The program's own version.
constexpr const char* marvitel_version_text = "Version 0.1.0";

class Taboutmask : public ui::Form {
 public:
  explicit Taboutmask(ui::Component* owner);

  ui::Label* Label7;  // the credits, one line each
  ui::Label* Label1;
  ui::Label* Label5;
  ui::Label* Label3;
  ui::Label* Label4;
  ui::Label* Label6;
  ui::Label* Label2;  // the version
  ui::Label* types;   // the build type
  ui::Label* Last;    // "Latest available:"
  ui::Label* L;       // the latest version, "---" when it could not be had
  ui::Button* Button2;  // "info: " and the web page's address
  ui::Button* Button1;  // "CLOSE"

  void Button2Click(ui::Component* Sender);
  // After the version request: the connection is closed.
  void HHHDisconnected(ui::Component* Sender);
};

extern Taboutmask* aboutmask;

// The answer of the version address as one short line of printable characters: its first line,
// other bytes dropped, cut to max_length characters.
std::string version_line(const std::string& body, std::size_t max_length);

// Opens the project's web page through the launcher (the browser by default); an empty address
// prints a line instead. Returns whether the launcher started.
bool open_project_page();
// Replaces the launcher (tests record the launch instead of starting a browser); null restores it.
using page_launcher = bool (*)(const std::string& url);
void set_page_launcher(page_launcher launcher);
