// SPDX-License-Identifier: GPL-3.0-or-later
// Checks of the command sweep on what a run left behind, beside those of command_sweep_test.cpp:
// a run that shows a message and adds nothing is a refusal; a row refused on both the standard and
// the 64 x 32 operands must say why; a constant result is excused only in the case its row names;
// and the signed operands (negative values, values beyond +-1, on both planes of a complex image).
#pragma once

#include <string>
#include <vector>

class immagini;
class profili;

namespace sweep::net_a {

// ---- refusals ----

// A run that shows a message and adds nothing refused, whatever the message's wording (a store it
// changed was changed by a refusal), unless every message is one its row names as telling what
// its in-place work did.
bool refused(const std::string& path, bool told, bool added, const std::vector<std::string>& messages);

// A row whose every run on the standard and on the 64 x 32 operands is a refusal never reaches its
// work in the sweep: it fails unless its row says why no standard operand reaches it (the
// messages of both runs are quoted). Empty when the row is reached or says why.
std::string refused_on_every_standard_operand(const std::string& path, bool standard_refused, bool pow2_refused,
                                              const std::vector<std::string>& standard_messages,
                                              const std::vector<std::string>& pow2_messages);

// ---- constant results ----

// What a run was, for the case a flat note names.
struct run_case {
  int field = -1;             // the first dialog's field typed by the sweep (-1: none)
  const char* typed = nullptr;  // the text typed into it
  bool arg1_real = false;     // arg1 (and arg2, where there is one) hold no imaginary plane
  bool arg1_no_negative = false;  // arg1's real plane holds no negative pixel
  std::vector<float> arg1_header;  // arg1's header slots
  std::vector<float> slots;   // the parameter table as the command started
};

// Whether a result of the row at `path` may be all zero or constant in this run: its row gives a
// reason (`has_note`) and the case the reason names is this run's (a typed field and value, real
// or non-negative operands, a slot's value). A note names no case for a standard run of
// non-degenerate operands unless the case is a property of those operands.
bool flat_excused(const std::string& path, bool has_note, const run_case& c);

// The paths of the rows that hold a flat note but no case for it, and of cases that name no such
// row (both empty when they match).
std::vector<std::string> flat_cases_unmatched(const std::vector<std::string>& paths_with_note);

// ---- signed operands ----

// The image turned into one of negative values and values beyond +-1 on both planes (no pixel
// exactly 0): v -> 2.5 (v - 2) - 0.3 on the real plane, 4 (v - 0.5) - 0.05 on the imaginary one.
void make_signed(immagini& a);
// The curve's y turned likewise.
profili signed_curve(const profili& p);

// Whether the image's real plane holds no negative pixel.
bool real_plane_no_negative(const immagini& a);

// A fault of the row that these checks see and that is not mended yet (nullptr: none).
const char* known_fault(const std::string& path);

}  // namespace sweep::net_a
