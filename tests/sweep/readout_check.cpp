// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/sweep/readout_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <set>

#include "platform/ui/application.h"
#include "platform/ui/bars.h"
#include "platform/ui/controls.h"
#include "platform/ui/edits.h"
#include "platform/ui/form.h"
#include "platform/ui/grids.h"
#include "platform/ui/lists.h"

namespace sweep {

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool is_letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Units a format may glue to a number ("%gA", "%.3fnm"): a word that is "nan" or "inf" followed
// by one of them is the number with its unit.
const std::set<std::string>& glued_units() {
  static const std::set<std::string> units = {"a", "nm", "um", "mm", "m", "mrad", "rad", "deg", "px", "pix",
                                              "s", "v", "kv", "ev", "kev", "x"};
  return units;
}

// The word (lower case) is a number that is not finite: "nan", "inf", "infinity"; the same glued
// to an exponent mark or a unit ("nane", "infnm"); an exponent mark glued to one ("enan").
bool non_finite_word(const std::string& w, char after) {
  // "infinity" comes before "inf", so "infinity" matches whole. Under "inf" its rest would be
  // "inity", which is no unit. "nanometre" leaves "ometre" and "nano" leaves "o", so neither
  // counts.
  for (const char* base : {"infinity", "nan", "inf"}) {
    const std::string b = base;
    if (w == b) return true;
    if (w == "e" + b) return true;  // "1.5enan"
    // rfind at position 0 is a prefix test: it succeeds only when the word begins with the base.
    if (w.rfind(b, 0) == 0) {
      const std::string rest = w.substr(b.size());
      // A bare trailing "e" counts only when a sign or digit follows it. "nane+00" counts, while
      // "nane" followed by a space does not.
      if (rest == "e" && (is_digit(after) || after == '+' || after == '-')) return true;  // "nane+00"
      if (glued_units().count(rest)) return true;
    }
  }
  return false;
}

// The word a token reduces to: "nan" or "inf" (for the refusal that quotes what was typed).
std::string base_of(const std::string& token) {
  // Every token here comes from non_finite_numbers, so a token without "nan" in it holds "inf".
  // For example, "-NaN" and "nannm" both give "nan".
  const std::string t = lower(token);
  if (t.find("nan") != std::string::npos) return "nan";
  return "inf";
}

// Line breaks become spaces so each fault stays on one line. A longer text is cut to 157
// characters plus "...", which is 160 in all.
std::string shortened(std::string s) {
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  if (s.size() > 160) s = s.substr(0, 157) + "...";
  return s;
}

// Both the C++ streams and the C stdio buffers are flushed. Text buffered before a descriptor is
// switched then lands where it was printed, not on the new target.
void flush_all() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(stdout);
  std::fflush(stderr);
}

}  // namespace

// Words are maximal runs of letters, so digits, signs and brackets split them. In "1.5enan" the
// word is "enan". In "-nan(0x8000)" the words are "nan" and "x", and "x" is no number.
std::vector<std::string> non_finite_numbers(const std::string& text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    if (!is_letter(text[i])) {
      i++;
      continue;
    }
    size_t end = i;
    while (end < text.size() && is_letter(text[end])) end++;
    const std::string word = lower(text.substr(i, end - i));
    // The character after the word feeds the exponent rule. It is '\0' at the end of the text.
    const char after = end < text.size() ? text[end] : '\0';
    if (non_finite_word(word, after)) {
      // With its sign, as it stands.
      const size_t from = i > 0 && (text[i - 1] == '-' || text[i - 1] == '+') ? i - 1 : i;
      out.push_back(text.substr(from, end - from));
    }
    // Skipping past the whole word means only whole words are tested. The "nan" inside "banana" is
    // never tested on its own.
    i = end;
  }
  return out;
}

console_capture::console_capture() {
  flush_all();
  char name[] = "/tmp/marvitel-console-XXXXXX";
  // O_CLOEXEC keeps this descriptor out of programs a command execs. The copies that dup2 makes on
  // 1 and 2 carry no such flag, so those programs write into the file too.
  file_ = mkostemp(name, O_CLOEXEC);
  // When the file cannot be made, nothing is redirected. file_ stays negative and finish returns
  // empty text.
  if (file_ < 0) return;
  // The name goes at once, so the file vanishes on close while the open descriptor still reads and
  // writes it.
  unlink(name);
  // The copies take the lowest free descriptor at 3 or above, so they never land on 0, 1 or 2.
  // When fcntl fails, the copy stays -1 and finish leaves that stream as it is.
  saved_out_ = fcntl(1, F_DUPFD_CLOEXEC, 3);
  saved_err_ = fcntl(2, F_DUPFD_CLOEXEC, 3);
  // Both streams share one open file and its offset, so their lines stand in the order they were
  // written.
  dup2(file_, 1);
  dup2(file_, 2);
}

// A capture dropped without finish still puts the console back, but its text is lost.
console_capture::~console_capture() { finish(); }

std::string console_capture::finish() {
  // A second call, or a call after a failed construction, returns empty text and touches no
  // descriptor.
  if (done_ || file_ < 0) return {};
  done_ = true;
  flush_all();
  if (saved_out_ >= 0) dup2(saved_out_, 1);
  if (saved_err_ >= 0) dup2(saved_err_, 2);
  std::string text;
  // Writes have moved the shared offset to the end, so reading has to start again from byte 0.
  lseek(file_, 0, SEEK_SET);
  char buffer[4096];
  for (ssize_t n; (n = read(file_, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(file_);
  // Passed on to the console the case had, where its length is checked.
  for (size_t at = 0; at < text.size();) {
    // write may take only part of the text. The loop goes on from where the last call stopped and
    // gives up on an error.
    const ssize_t n = write(1, text.data() + at, text.size() - at);
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
  for (int fd : {saved_out_, saved_err_})
    if (fd >= 0) close(fd);
  return text;
}

namespace {

// Keys are "<form> > <name>", with lines, items and panels numbered from 1 and cells as column,row
// from 0. Two unnamed controls share one key, and the later one overwrites. An Edit is left out
// only when it is editable and holds exactly the typed text, compared with case kept. Lists stop
// at 400 items, and grids at 64 columns by 400 rows.
void add_component(const ui::Component& c, const std::string& form, readout_texts& out, const std::string& typed) {
  const std::string at = form + " > " + (c.Name().empty() ? std::string("(unnamed)") : c.Name());
  if (auto* memo = dynamic_cast<const ui::Memo*>(&c)) {
    const auto& lines = memo->Lines().lines();
    for (size_t k = 0; k < lines.size(); k++) out[at + " line " + std::to_string(k + 1)] = lines[k];
  } else if (auto* edit = dynamic_cast<const ui::Edit*>(&c)) {
    if (edit->ReadOnly() || typed.empty() || edit->Text() != typed) out[at] = edit->Text();
  } else if (auto* label = dynamic_cast<const ui::Label*>(&c)) {
    out[at] = label->Caption();
  } else if (auto* bar = dynamic_cast<const ui::StatusBar*>(&c)) {
    for (int k = 0; k < bar->PanelCount(); k++) out[at + " panel " + std::to_string(k + 1)] = bar->PanelText(k);
    out[at + " text"] = bar->SimpleText();
  } else if (auto* list = dynamic_cast<const ui::ListBox*>(&c)) {
    const auto& items = list->Items().lines();
    for (size_t k = 0; k < items.size() && k < 400; k++) out[at + " item " + std::to_string(k + 1)] = items[k];
  } else if (auto* grid = dynamic_cast<const ui::StringGrid*>(&c)) {
    for (int col = 0; col < grid->ColCount() && col < 64; col++)
      for (int row = 0; row < grid->RowCount() && row < 400; row++)
        out[at + " cell " + std::to_string(col) + "," + std::to_string(row)] = grid->Cells(col, row);
  }
  // Child forms are skipped so their controls are not filed under this form's name.
  for (int i = 0; i < c.ComponentCount(); i++)
    if (const ui::Component* sub = c.Components(i); sub != nullptr && dynamic_cast<const ui::Form*>(sub) == nullptr)
      add_component(*sub, form, out, typed);
}

}  // namespace

void add_readouts(const ui::Form& form, readout_texts& out, const std::string& typed) {
  // A form without a name is filed under its caption.
  const std::string name = form.Name().empty() ? form.Caption() : form.Name();
  for (int i = 0; i < form.ComponentCount(); i++)
    if (const ui::Component* c = form.Components(i); c != nullptr && dynamic_cast<const ui::Form*>(c) == nullptr)
      add_component(*c, name, out, typed);
}

// Only forms held directly by the application are read.
readout_texts all_readouts(const std::string& typed) {
  readout_texts out;
  for (int i = 0; i < ::Application.ComponentCount(); i++)
    if (auto* f = dynamic_cast<const ui::Form*>(::Application.Components(i))) add_readouts(*f, out, typed);
  return out;
}

readout_texts& shown_readouts() {
  // One map for the whole process: note_readouts fills it and case_watch empties it.
  static readout_texts shown;
  return shown;
}

void note_readouts(const ui::Form& form, const std::string& typed) { add_readouts(form, shown_readouts(), typed); }

std::vector<std::string> readout_faults(const printed& p, const given& g,
                                        const std::function<bool(const std::string&)>& says_no) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  // Typed text is lower-cased once, so "NaN" typed excuses "nan" shown.
  const std::string typed = lower(g.typed);
  // A refusal that quotes the bad input it was given: the typed text, or the NaN arg1 holds.
  auto excused = [&](const std::string& token, const std::string& context) {
    const std::string base = base_of(token);
    // With "nan" typed, "-nan" is quoted through its base. A token equal to the typed text in any
    // case is also quoted. A NaN operand quotes any nan-like token. A quoted token is excused only
    // when says_no accepts the whole text.
    const bool quoted = (!typed.empty() && (typed == base || lower(token) == typed)) || (g.nan_operand && base == "nan");
    return quoted && says_no(context);
  };
  // Each text gives at most one fault: its first token that is not excused. seen keeps a second,
  // identical fault out.
  auto check = [&](const std::string& where, const std::string& text, const std::string& context) {
    for (const std::string& token : non_finite_numbers(text)) {
      if (excused(token, context)) continue;
      const std::string fault = where + " shows \"" + token + "\": " + shortened(text);
      if (seen.insert(fault).second) out.push_back(fault);
      break;
    }
  };
  std::string console = p.console;
  for (const std::string& m : p.messages) {
    // [caption] "text", printed on the console as "[caption] text".
    const size_t open = m.find("] \"");
    const std::string caption = open == std::string::npos ? std::string() : m.substr(0, open + 1);
    std::string text = open == std::string::npos ? m : m.substr(open + 3);
    if (!text.empty() && text.back() == '"') text.pop_back();
    check("a message box", text, text);
    const std::string echoed = caption + " " + text + "\n";
    // Only the first echo of each box is erased, so a box's text is not reported a second time as
    // a console line.
    if (const size_t at = console.find(echoed); at != std::string::npos) console.erase(at, echoed.size());
  }
  // The console's first such line, and how many there are.
  std::string first;
  int lines = 0;
  // A last line without a newline is still read. Only the first bad line is quoted: three bad
  // lines give the first with "(and 2 more lines)".
  for (size_t start = 0; start < console.size();) {
    size_t end = console.find('\n', start);
    if (end == std::string::npos) end = console.size();
    const std::string line = console.substr(start, end - start);
    for (const std::string& token : non_finite_numbers(line))
      if (!excused(token, line)) {
        if (lines++ == 0) first = "the console shows \"" + token + "\"";
        if (lines == 1) first += ": " + shortened(line);
        break;
      }
    start = end + 1;
  }
  if (lines > 1) first += " (and " + std::to_string(lines - 1) + " more lines)";
  if (lines > 0) out.push_back(first);
  // A read-out is checked when it is new or changed. One that stood the same before and after the
  // case is passed over, and one that vanished is not checked.
  for (const auto& [where, text] : p.after) {
    auto it = p.before.find(where);
    if (it != p.before.end() && it->second == text) continue;
    check("the read-out " + where, text, text);
  }
  // Windows the case opened on the way are always checked, since they have no before to compare
  // with.
  for (const auto& [where, text] : p.shown) check("the read-out " + where, text, text);
  return out;
}

// The comma operator empties the shared map first. Members are built in the order they are
// declared, so the before snapshot is taken before console_ starts capturing.
case_watch::case_watch() : before_((shown_readouts().clear(), all_readouts())) {}

std::vector<std::string> case_watch::finish(const std::vector<std::string>& messages, const given& g,
                                            const std::function<bool(const std::string&)>& says_no) {
  printed p;
  // The console comes back before the after snapshot. The before snapshot left no field out, while
  // the after one skips fields holding g.typed.
  p.console = console_.finish();
  console_text_ = p.console;
  p.messages = messages;
  p.before = std::move(before_);
  p.after = all_readouts(g.typed);
  p.shown = std::move(shown_readouts());
  // Moving out of the map leaves it in an unspecified state. Clearing it makes it empty for the
  // next case.
  shown_readouts().clear();
  return readout_faults(p, g, says_no);
}

}  // namespace sweep
