// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the tool windows as a user does (a menu entry, then a button of the window it opened for
// a window inside a window), finding their buttons, and clicking one of them with a text typed
// into one of the window's own fields first. Modal windows are worked in while they run (through
// the headless responder); modeless ones once the menu entry has shown them.
#include "tests/sweep/window_sweep.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "foundation/access_record.h"
#include "mainwindow/form1.h"
#include "mainwindow/image_catalogue.h"
#include "platform/headless/headless_backend.h"
#include "platform/ui/controls.h"
#include "sample/windows/slic_gen.h"
#include "tests/sweep/readout_check.h"
#include "tests/sweep/said_no.h"

namespace sweep {

void standard_operands(TForm1& f);  // command_sweep_test.cpp

namespace {

// The about box's link button shows the project page in its caption: without a page its caption
// is the same on every machine, and nothing is opened.
const bool no_project_page = [] {
  unsetenv("MARVITEL_PROJECT_URL");
  return true;
}();

// The window's caption as the rows name it (its Name where it has no caption).
std::string window_label(const ui::Form& form) { return form.Caption().empty() ? form.Name() : form.Caption(); }

// A button that runs something: a handler of its own or a modal result other than a bare Cancel.
bool runs_something(ui::Component* c) {
  if (auto* b = dynamic_cast<ui::Button*>(c))
    return b->OnClick ? true : b->ModalResult() != ui::mrNone && b->ModalResult() != ui::mrCancel;
  if (auto* t = dynamic_cast<ui::ToolButton*>(c))
    return t->OnClick && t->Style() != ui::tbsSeparator && t->Style() != ui::tbsDivider;
  return false;
}

void collect(ui::Component& c, std::vector<ui::Control*>& out) {
  for (int i = 0; i < c.ComponentCount(); i++) {
    ui::Component* sub = c.Components(i);
    if (runs_something(sub)) out.push_back(static_cast<ui::Control*>(sub));
    collect(*sub, out);
  }
}

// The buttons of a form with their paths; two of one caption are told apart by their order.
std::vector<std::pair<std::string, ui::Control*>> buttons_of(ui::Form& form) {
  std::vector<ui::Control*> found;
  collect(form, found);
  std::vector<std::pair<std::string, ui::Control*>> out;
  std::set<std::string> seen;
  const std::string prefix = "Window " + window_label(form) + " > ";
  for (ui::Control* c : found) {
    const std::string caption = c->Caption().empty() ? c->Name() : c->Caption();
    std::string path = prefix + caption;
    for (int k = 2; seen.count(path); k++) path = prefix + caption + " #" + std::to_string(k);
    seen.insert(path);
    out.emplace_back(path, c);
  }
  return out;
}

// Windows whose menu bar holds commands of their own: its entries are swept as its buttons are,
// "Window <caption> > <menu> > <entry>".
bool menu_swept(const ui::Form& form) { return form.Name() == "im_mask"; }

void collect_menu(ui::MenuItem* m, const std::string& prefix, std::vector<std::pair<std::string, ui::MenuItem*>>& out) {
  for (int i = 0; i < m->Count(); i++) {
    ui::MenuItem* c = m->Items(i);
    if (c->IsLine()) continue;
    const std::string path = prefix + c->Caption();
    if (c->Count() > 0) collect_menu(c, path + " > ", out);
    else if (c->OnClick) out.emplace_back(path, c);
  }
}

// The menu entries of a form whose menu is swept, with their paths.
std::vector<std::pair<std::string, ui::MenuItem*>> menu_entries_of(ui::Form& form) {
  std::vector<std::pair<std::string, ui::MenuItem*>> out;
  if (menu_swept(form) && form.Menu() != nullptr)
    collect_menu(form.Menu()->Items(), "Window " + window_label(form) + " > ", out);
  return out;
}

// A user reaches an entry whose every menu up to the bar is enabled and shown.
bool reachable(const ui::MenuItem* item) {
  for (const ui::MenuItem* m = item; m != nullptr && m->Parent() != nullptr; m = m->Parent())
    if (!m->Enabled() || !m->Visible()) return false;
  return true;
}

// Before a menu entry of the image catalogue: the list items of the images the row takes are
// selected (arg1's, arg2's, arg3's), as a user picks the images a command works on. They are
// selected without the list's click, a command of its own that scrolls the thumbnail strip. A
// command that takes arg2 apart from the selection gets arg1's item alone.
void select_operands(ui::Form& form, const std::string& path) {
  auto* catalogue = dynamic_cast<Tim_mask*>(&form);
  if (catalogue == nullptr) return;
  static const std::set<std::string> arg2_apart = {"Window image catalogue > Image > Operations > im(x)*arg2",
                                                   "Window image catalogue > Image > Operations > im(x)/arg2"};
  int n = 0;
  for (const row& r : window_table())
    if (r.path == path)
      n = r.takes == operands::arg1 ? 1 : r.takes == operands::arg12 ? 2 : r.takes == operands::arg123 ? 3 : 0;
  if (arg2_apart.count(path)) n = std::min(n, 1);
  gestore& archive = Form1->archive;
  for (int k = 0; k < n; k++)
    if (archive.arg_index[k] >= 0 && archive.arg_list[k] == 1)
      catalogue->im_lista->SetSelected(archive.arg_index[k], true);
}

// Shows the pages that hold the control, as a user picks a tab before clicking in it.
void bring_into_view(ui::Control& c) {
  std::vector<ui::TabSheet*> sheets;
  for (ui::WinControl* p = c.Parent(); p != nullptr; p = p->Parent())
    if (auto* sheet = dynamic_cast<ui::TabSheet*>(p)) sheets.push_back(sheet);
  for (auto it = sheets.rbegin(); it != sheets.rend(); ++it)
    if (ui::PageControl* pages = (*it)->PageControl(); pages != nullptr && pages->ActivePage() != *it)
      pages->user_select_page((*it)->PageIndex());
}

// The typed fields of a form: its visible edits and spin edits, in a fixed order.
void typed_fields(ui::Component& c, std::vector<ui::Control*>& out) {
  for (int i = 0; i < c.ComponentCount(); i++) {
    ui::Component* sub = c.Components(i);
    auto* edit = dynamic_cast<ui::Edit*>(sub);
    auto* spin = dynamic_cast<ui::SpinEdit*>(sub);
    if (edit != nullptr && edit->accepts_input() && !edit->ReadOnly()) out.push_back(edit);
    if (spin != nullptr && spin->accepts_input()) out.push_back(spin);
    typed_fields(*sub, out);
  }
}

// A button of the form by its path, or a check box by its caption.
ui::Control* find_control(ui::Form& form, const std::string& path, const std::string& caption) {
  for (auto& [p, c] : buttons_of(form))
    if (p == path) return c;
  for (int i = 0; i < form.ComponentCount(); i++)
    if (auto* box = dynamic_cast<ui::CheckBox*>(form.Components(i)); box != nullptr && box->Caption() == caption)
      return box;
  return nullptr;
}

std::set<ui::Form*> shown_forms() {
  std::set<ui::Form*> out;
  for (int i = 0; i < ::Application.ComponentCount(); i++)
    if (auto* f = dynamic_cast<ui::Form*>(::Application.Components(i)); f != nullptr && f->Visible()) out.insert(f);
  return out;
}

// Opens the chain of windows that leads to `w` and calls `work` on it. The responder's fallback in
// place when it is called answers every dialog that `work` opens; dialogs on the way (none is
// expected) are answered with Ok. Returns false with the reason when the window was not reached;
// `refused` tells that a command on the way said why it did not open it.
bool open_window(ui::MenuItem* opener, const window& w, const std::function<void(ui::Form&)>& work, std::string& why,
                 bool& refused) {
  headless::Responder& responder = headless::responder();
  const auto base = responder.fallback;
  const size_t target = w.opened_by.size();
  size_t expected = 0;  // the level of the window being opened now (0: none)
  bool working = false;  // `work` runs: dialogs go to the base fallback
  std::vector<bool> reached(target + 1, false);
  std::function<void(ui::Form&, size_t)> in_window;
  std::function<void(size_t, const std::function<void()>&)> open_level;

  in_window = [&](ui::Form& form, size_t level) {
    reached[level] = true;
    if (level == target) {
      working = true;
      work(form);
      working = false;
      return;
    }
    ui::Control* next = nullptr;
    const std::string path = "Window " + window_label(form) + " > " + w.opened_by[level];
    for (auto& [p, c] : buttons_of(form))
      if (p == path) next = c;
    if (next == nullptr) {
      why = "no button " + path;
      return;
    }
    bring_into_view(*next);
    open_level(level + 1, [next] { next->user_click(); });
  };
  open_level = [&](size_t level, const std::function<void()>& action) {
    const std::set<ui::Form*> before = shown_forms();
    const size_t outer = expected;
    expected = level;
    action();
    expected = outer;
    if (reached[level] || !why.empty()) return;
    for (ui::Form* f : shown_forms())
      if (!before.count(f) && f != Form1 && (level < target || f->Name() == w.form_name)) {
        in_window(*f, level);
        return;
      }
    // A tool window already open is brought to the front by its menu entry.
    if (level == target)
      for (ui::Form* f : shown_forms())
        if (f != Form1 && f->Name() == w.form_name) {
          in_window(*f, level);
          return;
        }
    why = "the window " + std::string(w.form_name) + " did not open";
  };

  responder.fallback = [&](headless::Answer::Kind kind, const std::string& dialog) -> std::optional<headless::Answer> {
    if (working || kind != headless::Answer::Modal || expected == 0 || reached[expected])
      return working && base ? base(kind, dialog) : std::nullopt;
    headless::Answer a;
    a.kind = kind;
    a.result = ui::mrNone;
    const size_t level = expected;
    a.fill = [&, level](ui::Form& form) {
      if (level == target && form.Name() != w.form_name) {
        form.SetModalResult(ui::mrOk);  // a question on the way
        return;
      }
      in_window(form, level);
      // Done in it: the window is left as the user leaves it, with Cancel when nothing closed it.
      if (form.ModalResult() == ui::mrNone) headless::press(form, ui::mrCancel);
      if (form.ModalResult() == ui::mrNone) form.SetModalResult(ui::mrCancel);
    };
    return a;
  };
  const int messages = headless::messages_shown();
  open_level(1, [opener] { opener->Click(); });
  responder.fallback = base;
  if (why.empty() && !reached[target]) why = "the window " + std::string(w.form_name) + " did not open";
  // A command on the way that refuses the operands with a message opens nothing: that is no fault.
  if (!reached[target] && headless::messages_shown() > messages) refused = true;
  return why.empty();
}

// Looks around the window and brings every control back to what it showed.
void browse(ui::Component& c) {
  for (int i = 0; i < c.ComponentCount(); i++) {
    ui::Component* sub = c.Components(i);
    if (auto* pages = dynamic_cast<ui::PageControl*>(sub); pages != nullptr && pages->accepts_input()) {
      const int was = pages->ActivePageIndex();
      for (int k = 0; k < pages->PageCount(); k++) pages->user_select_page(k);
      pages->user_select_page(was);
    } else if (auto* list = dynamic_cast<ui::ListBox*>(sub); list != nullptr && list->accepts_input()) {
      // A list or a group with nothing chosen cannot be brought back to that by a user: left alone.
      const int was = list->ItemIndex();
      if (was >= 0) {
        for (int k = 0; k < std::min(list->Count(), 20); k++) list->user_select(k);
        list->user_select(was);
      }
    } else if (auto* combo = dynamic_cast<ui::ComboBox*>(sub); combo != nullptr && combo->accepts_input()) {
      const int was = combo->ItemIndex();
      const std::string text = combo->Text();
      for (int k = 0; k < std::min(combo->Count(), 20); k++) combo->user_select(k);
      if (was >= 0) combo->user_select(was);
      else if (combo->Style() != ui::csDropDownList) combo->user_set_text(text);
    } else if (auto* group = dynamic_cast<ui::RadioGroup*>(sub); group != nullptr && group->accepts_input()) {
      const int was = group->ItemIndex();
      if (was >= 0) {
        for (int k = 0; k < std::min(group->Count(), 20); k++) group->user_select(k);
        group->user_select(was);
      }
    } else if (auto* arrows = dynamic_cast<ui::UpDown*>(sub); arrows != nullptr && arrows->accepts_input()) {
      arrows->user_click_button(ui::btNext);
      arrows->user_click_button(ui::btPrev);
    } else if (auto* spin = dynamic_cast<ui::SpinEdit*>(sub); spin != nullptr && spin->accepts_input()) {
      spin->user_step(true);
      spin->user_step(false);
    }
    browse(*sub);
  }
}

template <typename T>
void put_bytes(std::string& s, const T& v) {
  s.append(reinterpret_cast<const char*>(&v), sizeof v);
}

void put_geometry(std::string& s, const geom_& g) {
  for (double v : g.lim) put_bytes(s, v);
  for (double v : g.size) put_bytes(s, v);
  put_bytes(s, g.th);
  for (int v : g.perm) put_bytes(s, v);
  put_bytes(s, g.nslices);
  for (const auto& row : g.cell.m)
    for (double v : row) put_bytes(s, v);
}

// The window's own stores, as bytes: what a refusal must leave as it was.
std::map<std::string, std::string> own_stores(ui::Form& form) {
  std::map<std::string, std::string> out;
  if (auto* gen = dynamic_cast<Tslic_gen*>(&form)) {
    std::string& undo = out["slice generator's undo copy"];
    put_bytes(undo, gen->undo_list.n_atoms());
    for (const atom_& a : gen->undo_list.atoms) {
      undo.append(a.symbol, sizeof a.symbol);
      for (double v : {a.x, a.y, a.z, a.dw, a.occupancy}) put_bytes(undo, v);
    }
    put_geometry(undo, gen->undo_list.box);
    put_bytes(undo, gen->undo_list.partial);
    put_geometry(out["slice generator's previous geometry"], gen->geo_prev);
  }
  return out;
}

}  // namespace

std::map<std::string, window_store>& last_window_stores() {
  static std::map<std::string, window_store> stores;
  return stores;
}

bool browse_before_click = false;

bool start_window_button(ui::MenuItem* opener, const window& w, const std::string& path, int own_field,
                         const char* text, int& own_fields, std::string& why) {
  bool clicked = false, refused = false;
  last_window_stores().clear();
  said_no::last_window_fields() = {};
  const bool opened = open_window(
      opener, w,
      [&](ui::Form& form) {
        if (const char* first = clicked_before(path)) {
          const std::string first_path = "Window " + window_label(form) + " > " + first;
          ui::MenuItem* entry = nullptr;
          for (auto& [p, m] : menu_entries_of(form))
            if (p == first_path) entry = m;
          ui::Control* c = entry != nullptr ? nullptr : find_control(form, first_path, first);
          if (c == nullptr && entry == nullptr) {
            why = std::string("the window holds no ") + first;
            return;
          }
          if (entry != nullptr) {
            select_operands(form, path);
            entry->user_click();
          } else {
            bring_into_view(*c);
            c->user_click();
          }
        }
        ui::Control* button = nullptr;
        for (auto& [p, c] : buttons_of(form))
          if (p == path) button = c;
        ui::MenuItem* entry = nullptr;
        if (button == nullptr)
          for (auto& [p, m] : menu_entries_of(form))
            if (p == path) entry = m;
        if (button == nullptr && entry == nullptr) {
          why = "the window holds no button " + path;
          return;
        }
        if (browse_before_click) browse(form);
        if (entry != nullptr) {
          // The window's typed fields belong to its buttons: its menu entries read none of them.
          own_fields = 0;
          if (!reachable(entry)) {
            why = "the menu entry is disabled in the window as it opens";
            return;
          }
          select_operands(form, path);
          clicked = true;
          entry->user_click();
          note_readouts(form);
          return;
        }
        bring_into_view(*button);
        std::vector<ui::Control*> typed;
        typed_fields(form, typed);
        own_fields = static_cast<int>(typed.size());
        if (own_field >= 0 && own_field < own_fields) typed[own_field]->user_set_text(text);
        if (!button->accepts_input()) {
          why = "the button is hidden or disabled in the window as it opens";
          return;
        }
        clicked = true;
        access_record::forget_reads();
        std::map<std::string, window_store>& stores = last_window_stores();
        stores.clear();
        for (auto& [name, bytes] : own_stores(form)) stores[name] = {store::supercell, bytes, std::string()};
        said_no::last_window_fields().before = said_no::field_values(form);
        button->user_click();
        said_no::last_window_fields().after = said_no::field_values(form);
        for (auto& [name, bytes] : own_stores(form)) stores[name].after = bytes;
        note_readouts(form, own_field >= 0 ? text : "");
      },
      why, refused);
  if (refused) why.clear();
  return refused || (opened && clicked);
}

std::vector<window_button> walk_window(ui::MenuItem* opener, const window& w, std::string& why) {
  int fds[2];
  std::vector<window_button> out;
  if (pipe2(fds, O_CLOEXEC) != 0) {
    why = "no pipe";
    return out;
  }
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    close(fds[0]);
    alarm(60);
    standard_operands(*Form1);
    headless::Responder& responder = headless::responder();
    responder.clear();
    responder.on_failure = [](const std::string&) {};
    responder.fallback = [](headless::Answer::Kind kind, const std::string&) -> std::optional<headless::Answer> {
      if (kind != headless::Answer::Modal) return std::nullopt;
      headless::Answer a;
      a.kind = kind;
      a.result = ui::mrCancel;
      return a;
    };
    std::string report, reason;
    bool refused = false;
    open_window(
        opener, w,
        [&](ui::Form& form) {
          for (auto& [p, c] : buttons_of(form)) {
            bring_into_view(*c);
            report += (c->accepts_input() ? "1 " : "0 ") + p + "\n";
          }
          for (auto& [p, m] : menu_entries_of(form)) report += (reachable(m) ? "1 " : "0 ") + p + "\n";
        },
        reason, refused);
    if (!reason.empty()) report += "why " + reason + "\n";
    std::fflush(stdout);
    const ssize_t written = write(fds[1], report.data(), report.size());
    (void)written;
    _exit(0);
  }
  close(fds[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  kill(-pid, SIGKILL);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) why = "opening the window ended the program";
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("why ", 0) == 0) why = line.substr(4);
    else if (line.size() > 2) out.push_back({line.substr(2), line[0] == '1'});
  }
  return out;
}

void open_thumbnail_popup() {
  gestore& archive = Form1->archive;
  // Thumbnail n (1 to 6) of the first strip shows element first visible + n of the list.
  const int n = archive.arg_index[1] + 1 - archive.get_first_visible();
  if (archive.arg_index[1] >= 0 && archive.arg_list[1] == 1 && n >= 1 && n <= 6)
    Form1->menuarc->Popup(Form1->arc[n - 1], 5, 5);
}

const window* window_of(const std::string& path) {
  for (const window& w : windows())
    if (path.rfind("Window " + std::string(w.caption) + " > ", 0) == 0) return &w;
  return nullptr;
}

}  // namespace sweep
