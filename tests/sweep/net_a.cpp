// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/sweep/net_a.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "image/immagini.h"
#include "profile/profili.h"
#include "tests/sweep/command_sweep.h"
#include "tests/sweep/window_sweep.h"

namespace sweep::net_a {

namespace {

// Messages that tell what a row did where its work changes stores in place and adds nothing: a
// run showing only such a message did not refuse.
struct notice {
  // Compared whole with the path given to refused, so a notice excuses only its own row; `says` is
  // looked for anywhere inside each message.
  const char* path;
  const char* says;  // a part of the message
};
// Built once on the first call as a function-local static, so every call of refused walks the same
// list; it holds a single row here.
const std::vector<notice>& notices() {
  static const std::vector<notice> rows = {
      {"Workbench > Macros > Assign defoci", " defoci assigned, the archive ends at image "},
  };
  return rows;
}

// Why no standard operand (a smooth positive real image in nm, or 64 x 32 in A, with no region, no
// point picked and no list filled) reaches a row's work.
constexpr const char* needs_transform =
    "works on a transform (axes in 1/A, 1/nm or 1/um): the standard operands are images in nm and A";
// Reasons shared by many rows; refused_on_every_standard_operand only checks that a row is listed,
// so the text is never compared and serves the reader of a failing run.
constexpr const char* needs_mask = "works on a mask of 0 and 1: the standard operands hold no such image";
constexpr const char* needs_wave =
    "works on a complex wave or gradient field (real and imaginary planes): the standard arg1 is real";
constexpr const char* needs_complex_arg2 = "takes its phase from a complex arg2: the standard arg2 is real";
constexpr const char* needs_probe_grid =
    "works on an image of the probe grid (slots 54, 55: 512 x 512): the standard operands are 37 x 53 and 64 x 32";
constexpr const char* needs_region =
    "works on a region the user selects (around a side band, a reflection or a dipole): the standard operands "
    "have none; the region variants reach it";
constexpr const char* needs_pick = "works on points the user picks on the image by double clicks, which the sweep does not";
constexpr const char* needs_maxima = "works on the list of maxima (or indexed points) found first, which starts empty";
constexpr const char* needs_copy = "pastes what an earlier command copied, which nothing has at start";
constexpr const char* needs_grid = "works on the displacement grid a finite-element run makes first, which starts empty";
constexpr const char* needs_cell = "works on the unit cell the analysis window defines first, which starts undefined";
constexpr const char* needs_profile = "works on the profile the analysis window draws first, which starts with no point";
constexpr const char* needs_file =
    "reads a file of its own (max.max, cella1.dat, a cube, a numbered series) that no sweep folder holds";
constexpr const char* needs_square =
    "takes square sizes that are powers of two: the standard operands are 37 x 53 and 64 x 32";

// A row of unreached_rows; its path must equal the command's path exactly, trailing spaces
// included (as in "directly "), or the row does not count.
struct unreached {
  const char* path;
  const char* why;
};
// Read only by refused_on_every_standard_operand, which looks for an exact path match and ignores
// the reason.
const std::vector<unreached>& unreached_rows() {
  static const std::vector<unreached> rows = {
      {"Main > Edit > paste into", needs_copy},
      {"Main > Extra > calibrate > paste pix size", needs_copy},
      {"Main > Image > calibrate > Paste pix size", needs_copy},
      {"Main > Extra > calibrate > directly ", needs_pick},
      {"Main > Image > calibrate > directly", needs_pick},
      {"Main > Tools > Maxima > grid1 > create Grid 3dir direct", needs_pick},
      {"Main > Tools > Maxima > grid1 > create Grid direct", needs_pick},
      {"Main > Tools > Maxima > Indexing > Reindex sb", needs_pick},
      {"Main > Tools > Maxima > Indexing > adjust ind", needs_pick},
      {"Main > Tools > Multimage > align", needs_pick},
      {"Window analysis_win > ext", needs_pick},
      {"Window analysis_win > sub", needs_pick},
      {"Main > Functions > EELS > calc lamda",
       "takes the effective Z from the sample recipe's cell 0, which holds no element at start"},
      {"Main > Special > Propaga > Serie",
       "proposes def_0 = def_f = 0, a range with no step that is refused: the user types the range"},
      {"Main > Special > Propaga > Serie at center",
       "proposes def_step = def_f = 0, a range with no step that is refused: the user types the range"},
      {"Main > Functions > FastAMPmap", needs_region},
      {"Main > Functions > Holo > FastHOLO", needs_region},
      {"Main > Functions > Holo > FullHOLO", needs_region},
      {"Main > Tools > Spec_curves > morva > dip > Dipole fit", needs_region},
      {"Main > Tools > Spec_curves > morva > dip > Dipole rfit", needs_region},
      {"Main > Tools > Spec_curves > Support > Support_fun", needs_region},
      {"Window dipole > 1", needs_region},
      {"Window dipole > 2", needs_region},
      {"Window dipole > 3", needs_region},
      {"Window dipole > 4", needs_region},
      {"Main > Functions > FastGPA", needs_transform},
      {"Main > Special > Stem_get_focus > eval_BLUR", needs_transform},
      {"Window BWcalc > STEM", "needs a zone of two independent reflections, which the start-up crystal cell does not give"},
      {"Main > Special > Quarv > Calc  Geophase", needs_transform},
      {"Main > Special > Quarv > Calc dist", needs_transform},
      {"Main > Special > Quarv > Calc rot", needs_transform},
      {"Main > Simulate > CTF > Refine CTF", needs_transform},
      {"Main > Simulate > CTF > Tiled amorph/exp CTF", needs_transform},
      {"Main > Tools > Spec_curves > morva2 > Det funct", needs_transform},
      {"Window quarv method > Calculation", needs_transform},
      {"Window quarv method > Unaliased", needs_transform},
      {"Main > Operations > Fourier > Freq. filter (on image) > detector filter",
       "the detector's inner angle (slot 4, 84 mrad) lies past every frequency the standard operands' pixels hold"},
      {"Main > Operations > Differential > Line integral", needs_wave},
      {"Main > Special > phase > find vortex", needs_wave},
      {"Main > Special > Add arrow > grad", needs_wave},
      {"Main > Special > Add arrow > grad+a2", needs_wave},
      {"Main > Special > Add arrow > rot", needs_wave},
      {"Main > Special > Spin tools > Spin_dir", needs_wave},
      {"Main > Special > Propaga > Bz_deform", needs_complex_arg2},
      {"Main > Special > phase_rec > amp1+phase2", needs_complex_arg2},
      {"Main > Operations > Math > asin",
       "every standard pixel (1 to 3.5, and -2.8 to 3.5 signed) has pixels beyond [-1, 1], where the arcsine has no "
       "real value"},
      {"Main > Simulate > Beam > beam + mask", needs_probe_grid},
      {"Main > Special > Propaga > propagate", needs_probe_grid},
      {"Main > Special > MEM > ME search focus", needs_square},
      {"Main > Special > MEM > search blur", needs_square},
      {"Main > Special > phase_rec > reconstr 2 (ima + ft)", needs_square},
      {"Main > Tools > Mask > Erode/dilate > Dilate", needs_mask},
      {"Main > Tools > Mask > Erode/dilate > Erode", needs_mask},
      {"Main > Tools > Mask > Erode/dilate > MultiDilate", needs_mask},
      {"Main > Tools > Mask > Erode/dilate > MultiErode", needs_mask},
      {"Main > Tools > Mask > Inverse", needs_mask},
      {"Main > Tools > Maxima > create mask", needs_maxima},
      {"Main > Special > DALI > indexed_image", needs_maxima},
      {"Main > Special > DALI > realdim_image", needs_maxima},
      {"Window analysis_win > make ref lat", needs_maxima},
      {"Window analysis_win > plot (scaled) >>", needs_maxima},
      {"Window analysis_win > plot >>", needs_maxima},
      {"Main > Special > FiniteElements > cac HWeuler", needs_grid},
      {"Main > Special > FiniteElements > calc HW1", needs_grid},
      {"Main > Special > FiniteElements > sum z", needs_grid},
      {"Main > Tools > Maxima > position > load", needs_file},
      {"Main > Tools > Spec_curves > morva > Magnetic", needs_file},
      {"Main > Tools > Spec_curves > quelm2", needs_file},
      {"Window image catalogue > make images", needs_file},
      {"Window image catalogue > open serie", needs_file},
      {"Window analysis_win > areal exagon", needs_cell},
      {"Window analysis_win > extract ave cell", needs_cell},
      {"Window analysis_win > extract_cell", needs_cell},
      {"Window analysis_win > Argand plot", needs_profile},
      {"Window analysis_win > histogram var", needs_profile},
  };
  return rows;
}

// Faults the checks of this file see and that are not mended yet (the row is skipped with the note
// and what was seen, and fails once the fault no longer shows).
struct known {
  const char* path;
  const char* what;
};
// Empty, so known_fault returns nullptr for every path until a row is added here.
const std::vector<known>& known_faults() {
  static const std::vector<known> rows = {
  };
  return rows;
}

// The case a flat note names: every condition given must hold in the run.
struct flat_case {
  // A path may appear in several cases (TIE5, cos, thereshold take two or three); flat_excused
  // accepts a run if any one of them matches.
  const char* path;
  // -1 drops the typed condition; a case that sets it must also set typed, since flat_excused
  // passes f.typed to strcmp without a null check.
  int field = -1;               // the first dialog's field the sweep typed ...
  const char* typed = nullptr;  // ... with this text
  bool arg1_real = false;       // real operands
  bool arg1_no_negative = false;  // arg1's real plane with no negative pixel
  // -1 drops the slot condition; the value is compared with == against run_case::slots, so it must
  // be the exact float stored (0 in every case here).
  int slot = -1;                // a parameter slot ...
  float slot_value = 0;         // ... holding this value
  // No case below sets header, so this condition is passed by every run; when set it is compared
  // like slot, against run_case::arg1_header.
  int header = -1;              // a header slot of arg1 ...
  float header_value = 0;       // ... holding this value
};

// Designated initializers leave the other members at their defaults, so each case states only what
// it needs; a case with path alone (fast invert to x, Fill rect) excuses every run of a row that
// holds a note.
const std::vector<flat_case>& flat_cases() {
  static const std::vector<flat_case> cases = {
      {.path = "Main > Operations > Spin > Spin_y", .arg1_real = true},
      {.path = "Main > Special > Quarv > Phase_theresh", .arg1_real = true, .arg1_no_negative = true},
      {.path = "Main > Special > TIE -> > TIE5", .field = 1, .typed = "0"},
      {.path = "Main > Special > TIE -> > TIE5", .field = 1, .typed = "-1"},
      {.path = "Main > Operations > Complex > op Im(x1)", .arg1_real = true},
      {.path = "Main > Operations > Complex > op arg(x1)", .arg1_real = true, .arg1_no_negative = true},
      {.path = "Main > Operations > Math > sign", .arg1_no_negative = true},
      {.path = "Main > Tools > Spec_curves > morva2 > 1/r^n", .field = 1, .typed = "0"},
      {.path = "Workbench > Analysis > math > arg1 ^ n", .field = 0, .typed = "0"},
      {.path = "Workbench > Analysis > operations > fast invert to x"},
      {.path = "Main > Operations > Simple math > op x1*const", .field = 0, .typed = "0"},
      {.path = "Workbench > Analysis > fitting curves > polinomial > polinomial", .field = 0, .typed = "0"},
      {.path = "Main > Tools > Spec_curves > cos", .field = 0, .typed = "0"},
      {.path = "Main > Tools > Spec_curves > cos", .field = 0, .typed = "-1"},
      {.path = "Main > Tools > Spec_curves > cos", .field = 2, .typed = "0"},
      {.path = "Main > Tools > Spec_curves > exp (ix)", .field = 0, .typed = "0"},
      {.path = "Main > Tools > Spec_curves > x pyramid", .field = 1, .typed = "0"},
      {.path = "Main > Tools > Spec_curves > morva > Quad", .field = 1, .typed = "0"},
      {.path = "Main > Tools > Spec_curves > morva > Hexapole", .field = 1, .typed = "0"},
      {.path = "Main > Tools > Spec_curves > morva > flat_vort", .field = 1, .typed = "0"},
      {.path = "Main > Tools > Spec_curves > morva > Airy", .field = 0, .typed = "0"},
      {.path = "Main > Tools > Spec_curves > morva2 > Ince phase", .field = 1, .typed = "0"},
      {.path = "Main > Tools > Spec_curves > morva2 > SORT_GEN > S1", .field = 0, .typed = "0"},
      {.path = "Main > Tools > Spec_curves > morva2 > SORT_GEN > GS", .field = 0, .typed = "0"},
      {.path = "Main > Tools > Spec_curves > morva2 > SORT_GEN > GS-sorter", .field = 0, .typed = "0"},
      {.path = "Main > Tools > Spec_curves > morva2 > SORTER > Sorter5", .field = 0, .typed = "0"},
      {.path = "Main > Tools > Trasform > thereshold", .field = 0, .typed = "0"},
      {.path = "Main > Tools > Trasform > thereshold", .field = 0, .typed = "-1"},
      {.path = "Main > Tools > Mask > Fill rect"},
      {.path = "Workbench > Simulation > probe > chi", .slot = 8, .slot_value = 0},
      {.path = "Workbench > Simulation > probe > mtf_special", .slot = 8, .slot_value = 0},
      {.path = "Workbench > Simulation > segrega", .field = 0, .typed = "0"},
      {.path = "Window image catalogue > Image > Thereshold", .field = 0, .typed = "0"},
  };
  return cases;
}

}  // namespace

// Not told, or something added, is never a refusal. Otherwise the first message that no notice of
// this path contains makes it one; only when every message is a notice of this row is the run not
// refused, e.g. Assign defoci showing only "... defoci assigned, the archive ends at image 4".
bool refused(const std::string& path, bool told, bool added, const std::vector<std::string>& messages) {
  if (!told || added) return false;
  // Told but with no message text kept still counts as a refusal, since no notice can excuse it.
  if (messages.empty()) return true;
  for (const std::string& m : messages) {
    bool tells = false;
    // The notice must belong to this very path; the same words shown by another row do not excuse
    // it.
    for (const notice& n : notices()) tells = tells || (path == n.path && m.find(n.says) != std::string::npos);
    if (!tells) return true;
  }
  return false;
}

// Empty when either run reached work or the path is in unreached_rows; otherwise the failure text,
// quoting the first standard message and adding the 64 x 32 one only when its list differs, so
// identical refusals are quoted once.
std::string refused_on_every_standard_operand(const std::string& path, bool standard_refused, bool pow2_refused,
                                              const std::vector<std::string>& standard_messages,
                                              const std::vector<std::string>& pow2_messages) {
  if (!standard_refused || !pow2_refused) return "";
  for (const unreached& u : unreached_rows())
    if (path == u.path) return "";
  return "refused on the standard and on the 64 x 32 operands, and its row does not say why no standard operand "
         "reaches it" +
         (standard_messages.empty() ? std::string() : " (" + standard_messages.front() + ")") +
         (pow2_messages.empty() || pow2_messages == standard_messages ? std::string()
                                                                       : " (64 x 32: " + pow2_messages.front() + ")");
}

// No note means no excuse. Otherwise every case of this path is tried, and the run is excused when
// all four conditions of one case hold, each passing when the case leaves it unset.
bool flat_excused(const std::string& path, bool has_note, const run_case& c) {
  if (!has_note) return false;
  for (const flat_case& f : flat_cases()) {
    if (path != f.path) continue;
    // c.typed is checked for null before strcmp. E.g. arg1 ^ n's case {field 0, "0"} matches a run
    // that typed "0" in field 0, not one that typed "-1" there or "0" in field 1.
    const bool typed = f.field < 0 || (c.field == f.field && c.typed != nullptr && std::strcmp(c.typed, f.typed) == 0);
    // A slot index past the recorded table counts as a mismatch, not as an excuse.
    const bool slot = f.slot < 0 || (f.slot < static_cast<int>(c.slots.size()) && c.slots[f.slot] == f.slot_value);
    // Flags only demand: a case with arg1_real set needs a real run, but a case without it matches
    // real and complex runs alike.
    const bool operands = (!f.arg1_real || c.arg1_real) && (!f.arg1_no_negative || c.arg1_no_negative);
    const bool header = f.header < 0 || (f.header < static_cast<int>(c.arg1_header.size()) &&
                                         c.arg1_header[f.header] == f.header_value);
    if (typed && slot && operands && header) return true;
  }
  return false;
}

// Both sides go through sets, so a path with several cases or noted in both tables gives at most
// one line; lines come note-side first, then case-side, each sorted by path.
std::vector<std::string> flat_cases_unmatched(const std::vector<std::string>& paths_with_note) {
  std::vector<std::string> out;
  std::set<std::string> cased, noted(paths_with_note.begin(), paths_with_note.end());
  for (const flat_case& f : flat_cases()) cased.insert(f.path);
  for (const std::string& p : noted)
    if (!cased.count(p)) out.push_back("a flat note names no case: " + p);
  for (const std::string& p : cased)
    if (!noted.count(p)) out.push_back("a flat case names no row with a flat note: " + p);
  return out;
}

void make_signed(immagini& a) {
  auto turn = [](float& v, double scale, double centre, double shift) {
    v = static_cast<float>(scale * (v - centre) - shift);
    // An exact 0 is moved to 0.01 so no pixel of the signed operand is zero.
    if (v == 0.0f) v = 0.01f;
  };
  for (int i = 0; i < a.nx; i++)
    for (int j = 0; j < a.ny; j++) {
      // Real plane: 1 -> -2.8, 2 -> -0.3, 3.5 -> 3.45, so standard pixels from 1 to 3.5 become
      // signed and reach past +-1.
      turn(a.re[i][j], 2.5, 2.0, 0.3);
      // Only a complex image (type 2) with an imaginary plane gets the second map, e.g. 0.1 ->
      // -1.65, 0.9 -> 1.55.
      if (a.type == 2 && a.im) turn(a.im[i][j], 4.0, 0.5, 0.05);
    }
}

// The same map as make_signed's real plane, worked in double on y with x kept, so a signed curve
// matches a signed image's real values.
profili signed_curve(const profili& p) {
  profili out;
  for (int k = 0; k < p.get_len(); k++) {
    double y = 2.5 * (p.get_y(k) - 2.0) - 0.3;
    if (y == 0.0) y = 0.01;
    out.add_point(p.get_x(k), y);
  }
  // The name is copied so the signed curve is listed under its source's name.
  out.set_name(p.name_text());
  return out;
}

// Linear search; for a duplicated path the first row wins.
const char* known_fault(const std::string& path) {
  for (const known& k : known_faults())
    if (path == k.path) return k.what;
  return nullptr;
}

// Stops at the first negative pixel; -0.0 is not < 0, and an image with nx or ny 0 gives true.
bool real_plane_no_negative(const immagini& a) {
  for (int i = 0; i < a.nx; i++)
    for (int j = 0; j < a.ny; j++)
      if (a.re[i][j] < 0) return false;
  return true;
}

namespace {

// Every flat note of the tables names the case it excuses, and every case names a row with a note.
TEST(CommandSweepCheck, EveryFlatNoteNamesItsCase) {
  // Both the command table and the window table are read, since a case may name a row of either.
  std::vector<std::string> noted;
  for (const row& r : table())
    if (r.flat != nullptr) noted.push_back(r.path);
  for (const row& r : window_table())
    if (r.flat != nullptr) noted.push_back(r.path);
  std::string wrong;
  for (const std::string& w : flat_cases_unmatched(noted)) wrong += "  " + w + "\n";
  // Comparing with "" makes a failure print every mismatch line at once.
  EXPECT_EQ(wrong, "");
}

// A note excuses only its case: the typed value in its field, the slot's value, the operands' kind.
TEST(CommandSweepCheck, FlatNoteExcusesOnlyItsCase) {
  // Real operands and nothing typed, so only cases with no typed, slot or header condition can
  // match it.
  run_case standard;
  standard.arg1_real = true;
  // arg1 ^ n's one case needs "0" in field 0, so an untyped run is not excused.
  EXPECT_FALSE(flat_excused("Workbench > Analysis > math > arg1 ^ n", true, standard));
  run_case typed = standard;
  typed.field = 0;
  typed.typed = "0";
  EXPECT_TRUE(flat_excused("Workbench > Analysis > math > arg1 ^ n", true, typed));
  // The same matching run without a note is never excused.
  EXPECT_FALSE(flat_excused("Workbench > Analysis > math > arg1 ^ n", false, typed));
  typed.typed = "-1";
  // -1 is not this row's case, though it is one for cos and thereshold.
  EXPECT_FALSE(flat_excused("Workbench > Analysis > math > arg1 ^ n", true, typed));
  // op Im(x1) needs only real operands, which the standard run has.
  EXPECT_TRUE(flat_excused("Main > Operations > Complex > op Im(x1)", true, standard));
  run_case complex = standard;
  complex.arg1_real = false;
  // The same row on a complex arg1 falls outside its case.
  EXPECT_FALSE(flat_excused("Main > Operations > Complex > op Im(x1)", true, complex));
}

// The signed operand: negative values and values beyond +-1 on both planes, none exactly 0.
TEST(CommandSweepCheck, SignedOperandHoldsNegativeValuesBeyondOne) {
  // Columns j hold 1, 2, 3.5 on the real plane and 0.1, 0.5, 0.9 on the imaginary one, the same on
  // every row i, so row 0 stands for all.
  immagini a(4, 3, 2);
  const float re[] = {1.0f, 2.0f, 3.5f}, im[] = {0.1f, 0.5f, 0.9f};
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 3; j++) a.re[i][j] = re[j], a.im[i][j] = im[j];
  make_signed(a);
  // 2.5 (v - 2) - 0.3 and 4 (v - 0.5) - 0.05, worked by hand.
  EXPECT_FLOAT_EQ(a.re[0][0], -2.8f);
  // -0.3 shows a value inside +-1 remains beside the ends that fall past it.
  EXPECT_FLOAT_EQ(a.re[0][1], -0.3f);
  EXPECT_FLOAT_EQ(a.re[0][2], 3.45f);
  EXPECT_FLOAT_EQ(a.im[0][0], -1.65f);
  // -0.05 is the map's value nearest 0 here, showing neither map lands on 0 for these inputs.
  EXPECT_FLOAT_EQ(a.im[0][1], -0.05f);
  EXPECT_FLOAT_EQ(a.im[0][2], 1.55f);
  // -2.8 in column 0 makes the real plane negative.
  EXPECT_FALSE(real_plane_no_negative(a));
}

}  // namespace

}  // namespace sweep::net_a
