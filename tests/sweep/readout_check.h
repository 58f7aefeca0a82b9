// SPDX-License-Identifier: GPL-3.0-or-later
// What a sweep case prints for a user to read: the console (standard output and error, the
// programs a command starts included), the message boxes, and the read-outs of the windows (labels,
// read-only fields, memos, status bars, grids). None of it may show a number that is not finite
// ("nan", "-inf", "1.5enan"), unless it is a refusal that quotes the bad input the case gave.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ui {
class Form;
}

namespace sweep {

// The numbers of a text that are not finite, as they stand: "nan", "-nan", "inf", "-inf",
// "infinity" in any case and as words of their own, also inside a number written with an
// exponent ("nane+00", "1.5e+nan", "-nan(0x8000)").
std::vector<std::string> non_finite_numbers(const std::string& text);

// Takes the console while it lives: standard output and error go to a file of its own, and
// `finish` puts them back, passes the text on to the console it had and returns it.
class console_capture {
 public:
  console_capture();
  ~console_capture();
  console_capture(const console_capture&) = delete;
  console_capture& operator=(const console_capture&) = delete;
  std::string finish();

 private:
  int saved_out_ = -1, saved_err_ = -1;
  int file_ = -1;
  bool done_ = false;
};

// Read-outs by where they stand ("<form> > <control>", a memo or grid by line or cell).
using readout_texts = std::map<std::string, std::string>;
// The read-outs of one form; with `typed`, a field holding exactly that text (the sweep typed it)
// is left out.
void add_readouts(const ui::Form& form, readout_texts& out, const std::string& typed = "");
// The read-outs of every form the application holds (a field holding `typed` left out).
readout_texts all_readouts(const std::string& typed = "");

// Read-outs shown in windows a case opens and leaves (a dialog as it is answered, a tool window
// after its button's click), gathered while the case runs; the case clears them before it starts.
readout_texts& shown_readouts();
// Adds the read-outs the form shows now to shown_readouts().
void note_readouts(const ui::Form& form, const std::string& typed = "");

// What a case printed.
struct printed {
  std::string console;
  std::vector<std::string> messages;  // as the responder names them: [caption] "text"
  readout_texts before, after;        // read-outs of every form before and after the case
  readout_texts shown;                // read-outs of the windows it opened on the way
};

// The bad input a case gave: a typed text (empty when none) and whether arg1 holds a NaN.
struct given {
  std::string typed;
  bool nan_operand = false;
};

// The places where a non-finite number stands, as faults. A message or console line that
// `says_no` and quotes the typed text (or, with a NaN operand, names a NaN) is a refusal naming
// what it refuses and is left out.
std::vector<std::string> readout_faults(const printed& p, const given& g,
                                        const std::function<bool(const std::string&)>& says_no);

// The watch over one case: the read-outs before it and its console, from construction to `finish`,
// which returns what `readout_faults` finds in what the case printed (`messages` as the responder
// names them).
class case_watch {
 public:
  case_watch();
  std::vector<std::string> finish(const std::vector<std::string>& messages, const given& g,
                                  const std::function<bool(const std::string&)>& says_no);
  // What the case printed on the console (empty before `finish`).
  const std::string& console() const { return console_text_; }

 private:
  readout_texts before_;
  console_capture console_;
  std::string console_text_;
};

}  // namespace sweep
