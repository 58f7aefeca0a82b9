// SPDX-License-Identifier: GPL-3.0-or-later
// The about box and the opening of the project's web page.
#include "mainwindow/aboutmask.h"

#include <cstdio>

#include "foundation/build_info.h"
#include "platform/os/browser.h"
#include "platform/os/http.h"

Taboutmask* aboutmask = nullptr;

namespace {

// The version request waits at most this long and keeps at most this much of the answer.
constexpr long version_timeout_s = 3;
constexpr std::size_t version_body_limit = 4096;
constexpr std::size_t version_line_limit = 40;

page_launcher launcher = nullptr;

}  // namespace

// Builds the line character by character. A CR or LF seen while nothing has been kept is skipped,
// so leading blank lines and lines of only unprintable bytes fall away. The first line end after a
// kept character ends the scan. Only bytes 32 to 126 are kept, and trailing blanks are trimmed at
// the end. Example: "\t\r\n v1.2 \nx" drops the tab, skips the line end, collects " v1.2 ", stops
// at '\n' and returns " v1.2", with its leading blank kept.
std::string version_line(const std::string& body, std::size_t max_length) {
  std::string line;
  for (char ch : body) {
    if (ch == '\n' || ch == '\r') {
      if (line.empty()) continue;  // leading blank lines
      break;
    }
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 32 && c < 127) line += ch;
    // Checked after appending, so the kept text never exceeds max_length before the trailing
    // blanks are trimmed; a max_length of 0 still keeps one printable character.
    if (line.size() >= max_length) break;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// A null launcher makes open_project_page fall back to os::open_url.
void set_page_launcher(page_launcher l) { launcher = l; }

bool open_project_page() {
  const std::string url = os::project_page_url();
  if (url.empty()) {
    std::printf("no web address is set (MARVITEL_PROJECT_URL)\n");
    return false;
  }
  // The result is the launcher's own answer; an empty address returns false before any launcher is
  // tried.
  return launcher != nullptr ? launcher(url) : os::open_url(url);
}

// The version request below runs inside the constructor, so building the box waits for the answer
// or for the three-second limit.
Taboutmask::Taboutmask(ui::Component* owner) : ui::Form(owner) {
  SetName("aboutmask");
  SetCaption("aboutmask");
  SetBounds(Left(), Top(), 580, 330);
  auto label = [this](const char* name, const std::string& caption, int top) {
    auto* l = ui::make<ui::Label>(this, this, name, 16, top, 540, 17);
    l->SetCaption(caption);
    return l;
  };
  Label7 = label("Label7", "Marvitel: a workbench for transmission electron microscopy", 12);
  Label1 = label("Label1", "Specimen models, electron optics, simulated images and diffraction, analysis", 32);
  Label5 = label("Label5", "Free software under the GNU General Public License, version 3 or later", 52);
  Label3 = label("Label3", "Data: published scattering factors and Debye-Waller factors; space groups from spglib", 72);
  Label4 = label("Label4", "Transforms: FFTW; pictures: libjpeg; windows: Qt", 92);
  Label6 = label("Label6", "All parts of the source based on this work are freely available upon request", 112);
  Label2 = label("Label2", marvitel_version_text, 140);
  types = label("types", "Type", 160);
  Last = ui::make<ui::Label>(this, this, "Last", 16, 184, 110, 17);
  Last->SetCaption("Latest available:");
  L = ui::make<ui::Label>(this, this, "L", 130, 184, 300, 17);
  L->SetCaption("---");
  const std::string page = os::project_page_url();
  Button2 = ui::make<ui::Button>(this, this, "Button2", 16, 214, 540, 25);
  Button2->SetCaption("info: " + page);
  Button1 = ui::make<ui::Button>(this, this, "Button1", 240, 252, 92, 25);
  Button1->SetCaption("CLOSE");
  Button1->SetModalResult(ui::mrOk);
  Button2->OnClick = ui::bind(this, &Taboutmask::Button2Click);

  types->SetCaption(debug_build_flag() != 0 ? "type: optimized" : "type: compatibility");

  const std::string url = os::version_url();
  std::string body;
  // On a failed request, or an answer with no printable line, L keeps its "---".
  if (os::http_get(url, version_body_limit, version_timeout_s, body)) {
    const std::string line = version_line(body, version_line_limit);
    if (!line.empty()) L->SetCaption(line);
  } else {
    std::printf("beccato\n");
  }
  // Called whenever a version address is set, whether or not the request succeeded.
  if (!url.empty()) HHHDisconnected(this);
}

void Taboutmask::Button2Click(ui::Component* Sender) {
  (void)Sender;
  open_project_page();
}

void Taboutmask::HHHDisconnected(ui::Component* Sender) {
  (void)Sender;
  std::printf("Disconnected\n");
}
