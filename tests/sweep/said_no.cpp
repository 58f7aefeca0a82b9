// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/sweep/said_no.h"

#include <map>
#include <sstream>

#include "platform/ui/buttons.h"
#include "platform/ui/edits.h"
#include "platform/ui/form.h"
#include "platform/ui/lists.h"
#include "platform/ui/ranges.h"

namespace sweep::said_no {

bool says_nothing_done(const std::string& message) {
  // Each phrase is a case-sensitive substring, so "Nothing done" is missed. A message such as
  // "...: no run" matches none of them.
  static const char* const words[] = {
      "nothing done",       "nothing set",        "nothing is set",      "nothing was set",
      "nothing added",      "nothing was added",  "nothing is added",    "nothing appended",
      "nothing is appended", "nothing was changed", "nothing changed",    "nothing changes",
      "nothing written",    "nothing was written", "nothing was saved",  "nothing was created",
      "nothing made",       "nothing is stored",  "nothing was run",     "nothing run",
      "nothing was calculated", "not done"};
  for (const char* w : words)
    if (message.find(w) != std::string::npos) return true;
  return false;
}

namespace {

// The walk is depth-first, and every child is recursed into whatever its type. Names join with
// ".", so a child "e" of "p" gives "p.e". A combo box writes its index and then its text.
void collect(const ui::Component& c, const std::string& prefix, std::ostringstream& out) {
  for (int i = 0; i < c.ComponentCount(); i++) {
    const ui::Component* sub = c.Components(i);
    const std::string name = prefix + sub->Name();
    if (const auto* e = dynamic_cast<const ui::Edit*>(sub)) out << name << "=" << e->Text() << "\n";
    else if (const auto* s = dynamic_cast<const ui::SpinEdit*>(sub)) out << name << "=" << s->Value() << "\n";
    else if (const auto* r = dynamic_cast<const ui::RadioGroup*>(sub)) out << name << "=" << r->ItemIndex() << "\n";
    else if (const auto* b = dynamic_cast<const ui::ComboBox*>(sub))
      out << name << "=" << b->ItemIndex() << " " << b->Text() << "\n";
    else if (const auto* k = dynamic_cast<const ui::CheckBox*>(sub)) out << name << "=" << k->State() << "\n";
    else if (const auto* rb = dynamic_cast<const ui::RadioButton*>(sub)) out << name << "=" << rb->Checked() << "\n";
    collect(*sub, name + ".", out);
  }
}

// Each line splits at its first '=', so values may hold '='. Lines without '=' are skipped, and a
// repeated name keeps its last value.
std::map<std::string, std::string> by_name(const std::string& text) {
  std::map<std::string, std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

}  // namespace

// The order follows the components, so the same window in the same state gives the same text.
std::string field_values(const ui::Form& form) {
  std::ostringstream out;
  collect(form, "", out);
  return out.str();
}

window_fields& last_window_fields() {
  static window_fields fields;
  return fields;
}

// Names missing or changed in after come first, in name order, then names only in after.
// "a=1\nb=x" against "a=1\nb=y\nc=2" gives b, c.
std::vector<std::string> changed_fields(const std::string& before, const std::string& after) {
  std::vector<std::string> out;
  const std::map<std::string, std::string> a = by_name(before), b = by_name(after);
  for (const auto& [name, value] : a) {
    auto it = b.find(name);
    if (it == b.end() || it->second != value) out.push_back(name);
  }
  for (const auto& [name, value] : b)
    if (!a.count(name)) out.push_back(name);
  return out;
}

std::string fault(const std::vector<std::string>& messages, bool added, const std::vector<std::string>& changed) {
  // Nothing added and nothing changed means no fault, whatever the messages say.
  if (!added && changed.empty()) return "";
  for (const std::string& m : messages) {
    if (!says_nothing_done(m)) continue;
    std::string did = added ? "added a result" : "";
    // The first message that says nothing was done is quoted. With added set and changed {"f"} the
    // result is "said M, yet added a result, changed f"; without added it reads "changed f".
    for (const std::string& c : changed) did += (did.empty() ? "changed " : ", changed ") + c;
    return "said " + m + ", yet " + did;
  }
  return "";
}

// Any ASCII digit makes a line a result. The first such line is quoted and cut to 120 characters,
// so "loading\naverage=5.666667 \n" gives "\"average=5.666667 \"".
std::string console_result(const std::string& console) {
  std::istringstream in(console);
  for (std::string line; std::getline(in, line);)
    for (char c : line)
      if (c >= '0' && c <= '9') return "\"" + line.substr(0, 120) + "\"";
  return "";
}

}  // namespace sweep::said_no
