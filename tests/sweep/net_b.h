// SPDX-License-Identifier: GPL-3.0-or-later
// Checks of the command sweep on what a run stores and what it gives: the slots and options a run
// wrote hold finite numbers; a bad text typed into a field leaves the stores as they were; a
// region never set works as the whole image; two curves combined on arg1's x follow the rule of
// curves on one grid; Ok without an edit keeps values of many digits.
#pragma once

#include <string>
#include <utility>
#include <vector>

class TForm1;

namespace sweep::net_b {

// Watches one run in the child: built before the command, `after` once it ran. `typed` is the
// text typed into a field for the run (nullptr when none). Faults go to `faults`; what the parent
// compares between runs goes to `lines` as "netb ..." lines.
class watch {
 public:
  explicit watch(TForm1& f);
  void after(TForm1& f, const char* typed, bool added, const std::vector<std::string>& messages,
             const std::vector<std::string>& record, std::vector<std::string>& faults, std::string& lines) const;

 private:
  int images1_, images2_, curves_;
  std::string params_, options_;
};

// Puts the workbench's two operands on one x grid: arg1 keeps its points within arg2's x range,
// arg2 becomes its linear interpolation at those x. A command that combines the two curves on
// arg1's x gives on these what it must give on the originals.
void put_on_arg1_grid(TForm1& f);

// Faults of a run whose curves lie on arg1's x against the run on one grid (their "netb" lines):
// each point must have the y the one-grid run gives at its x.
std::vector<std::string> curve_rule_faults(const std::vector<std::string>& run, const std::vector<std::string>& one_grid);

// Faults of the runs with a bad text typed into a field (`field` as "field 2" or "window field 2")
// against the run without one: a text that is no number a command can use ("-1" and "0" may be)
// is refused or taken for nothing, so every slot it changed holds what the plain run stores there,
// and the options what the plain run leaves. A field that takes a text of any kind (a name) is
// listed with the reason.
std::vector<std::string> typed_faults(const std::string& path, const std::string& field,
                                      const std::vector<std::string>& plain, const std::vector<std::string>& typed);

// Faults of the run with no region set against the run with the region on the whole image: the
// same result bit for bit, or both refused.
// A command that works on a drawn region only is listed with the reason and may refuse when none
// is drawn, saying so.
std::vector<std::string> region_none_faults(const std::string& path, const std::vector<std::string>& none,
                                            const std::vector<std::string>& whole);

// Whether a declaration fault is a read of a command that takes every image of the archive (or the
// selected ones) as a series: its reads of arg2 and arg3 are reads of the series.
bool series_read(const std::string& path, const std::string& fault);

// Values of many digits a store may hold for Ok without an edit, per slot, in the order to try
// them until the window accepts one: a value other than 0 scaled by a factor of many digits close
// to 1 (so ranges and the order of two slots of one sign are kept); a 0 replaced by the digits
// of the variant at a few magnitudes. `variant` 0 takes the digits 1.23456789 (scaled up), 1 the
// digits 0.000123456 (scaled down). A slot whose every value is refused keeps its own (a whole
// field, or one whose range holds none of them).
struct many_digit_choice {
  int slot;
  std::vector<float> values;
};
std::vector<many_digit_choice> many_digit_choices(TForm1& f, const std::vector<int>& slots, int variant);
// Why slot k holds a whole number wherever a window shows it (a count, a flag, a choice), or
// nullptr: such a slot keeps its value in the runs of many digits.
const char* whole_slot(int k);
// The address space in MB a command needs beyond the sweep's headroom for its small operands,
// with the reason (0 and nullptr for most).
std::pair<int, const char*> memory_need(const std::string& path);
std::vector<std::string> memory_need_paths();
// The factor of variant 0 or 1 for stores of their own (the Debye-Waller table).
double many_digit_factor(int variant);

}  // namespace sweep::net_b
