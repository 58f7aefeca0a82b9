// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue's data-cube group: the head of a STEM result cube, the detector band, the weights
// file, and the images made from cubes (thickness series, detector series, position series).
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/typed_number.h"
#include "image/image3D.h"
#include "mainwindow/form1.h"
#include "mainwindow/image_catalogue.h"
#include "mainwindow/image_catalogue_support.h"
#include "platform/ui/application.h"
#include "processing/scattered_points.h"
#include "profiletools/tds.h"
#include "simulation/cube_files.h"

namespace {

// Integer width of the cube fields in bytes (4 or 8), chosen by the "32bit" box.
int cube_int_width = 8;

// Formats a band edge in mrad with two decimals in a field at least five wide, so 33.333 shows as
// "33.33"; snprintf cuts off anything longer than the 40-byte buffer.
std::string mrad_text(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%5.2f", v);
  return text;
}

// A refused header: the cube chosen before is let go as well, so that "make images" cannot go on
// with a file other than the one the user chose last; the message says so.
void head_message(cube_files::head_result r, const std::string& path) {
  // Callers empty cube_name before calling, so each message ends by saying that no cube is loaded.
  const std::string after = ": no cube is loaded now";
  switch (r) {
    case cube_files::head_not_open:
      catalogue::warn("the cube " + path + " does not open" + after);
      break;
    case cube_files::head_narrow_big_endian:
      catalogue::warn("big-endian cubes with 32-bit integers are not read: uncheck 32bit" + after);
      break;
    // Any refusal not listed above, whatever its code, is reported as a file shorter than its
    // header.
    default:
      catalogue::warn("the cube " + path + " is shorter than its header says" + after);
      break;
  }
}

}  // namespace

// Gives other code the width picked at the last Preload or make images; it stays 8 until one of
// them runs.
int catalogue_cube_int_width() { return cube_int_width; }

// Positions are pixel offsets inside cube_box. Dmin and Dmax start at 33 and 200 mrad, and the
// extract choice starts on the thickness series. The handlers are bound only after every control
// they touch exists.
void Tim_mask::build_cube_controls() {
  cube_box = ui::make<ui::GroupBox>(this, this, "cube_box", 520, 8, 272, 440);
  cube_box->SetCaption("data cube");
  Button7 = ui::make<ui::Button>(this, cube_box, "Button7", 8, 20, 80, 25);
  Button7->SetCaption("Preload");
  Button10 = ui::make<ui::Button>(this, cube_box, "Button10", 94, 20, 100, 25);
  Button10->SetCaption("multiple preload");
  Button11 = ui::make<ui::Button>(this, cube_box, "Button11", 8, 50, 90, 25);
  Button11->SetCaption("sum selected");
  BitBtn2 = ui::make<ui::BitBtn>(this, cube_box, "BitBtn2", 104, 50, 90, 25);
  BitBtn2->SetCaption("make images");
  Button8 = ui::make<ui::Button>(this, cube_box, "Button8", 8, 82, 25, 21);
  Button8->SetCaption("F");
  wname = ui::make<ui::Edit>(this, cube_box, "wname", 38, 82, 150, 21);
  wname->SetText("wname");
  Won = ui::make<ui::CheckBox>(this, cube_box, "Won", 194, 84, 74, 17);
  Won->SetCaption("weighted ");
  SW = ui::make<ui::CheckBox>(this, cube_box, "SW", 8, 110, 80, 17);
  SW->SetCaption("swap byte");
  b32 = ui::make<ui::CheckBox>(this, cube_box, "b32", 94, 110, 60, 17);
  b32->SetCaption("32bit");
  autoup = ui::make<ui::CheckBox>(this, cube_box, "autoup", 160, 110, 90, 17);
  autoup->SetCaption("autoupdate");
  dmintrack = ui::make<ui::TrackBar>(this, cube_box, "dmintrack", 8, 134, 180, 25);
  dmaxtrack = ui::make<ui::TrackBar>(this, cube_box, "dmaxtrack", 8, 164, 180, 25);
  Dmin = ui::make<ui::MaskEdit>(this, cube_box, "Dmin", 194, 136, 60, 21);
  Dmin->SetText("33");
  Dmax = ui::make<ui::MaskEdit>(this, cube_box, "Dmax", 194, 166, 60, 21);
  Dmax->SetText("200");
  var_set = ui::make<ui::RadioGroup>(this, cube_box, "var_set", 8, 196, 180, 100);
  var_set->SetCaption("extract");
  // The order of these items fixes the indices 0 to 3 that BitBtn2Click switches on and that
  // Button10Click selects.
  for (const char* item : {"all", "thickness serie ", "detector series", "cub series [x][y]"})
    var_set->Items().Add(item);
  var_set->SetItemIndex(1);
  Tval = ui::make<ui::SpinEdit>(this, cube_box, "Tval", 194, 200, 60, 21);
  Tval->SetValue(0);
  selsec = ui::make<ui::CheckBox>(this, cube_box, "selsec", 8, 304, 100, 17);
  selsec->SetCaption("full region");
  extr = ui::make<ui::CheckBox>(this, cube_box, "extr", 110, 304, 120, 17);
  extr->SetCaption("extrapolate from");
  Opencub = new ui::OpenDialog(this);
  Opencub->SetName("Opencub");
  Opencub->SetFilter("*.cub|*.cub");
  OpenWeight = new ui::OpenDialog(this);
  OpenWeight->SetName("OpenWeight");

  Button7->OnClick = ui::bind(this, &Tim_mask::Button7Click);
  Button10->OnClick = ui::bind(this, &Tim_mask::Button10Click);
  Button11->OnClick = ui::bind(this, &Tim_mask::Button11Click);
  BitBtn2->OnClick = ui::bind(this, &Tim_mask::BitBtn2Click);
  Button8->OnClick = ui::bind(this, &Tim_mask::Button8Click);
  dmintrack->OnChange = ui::bind(this, &Tim_mask::dmintrackChange);
  dmaxtrack->OnChange = ui::bind(this, &Tim_mask::dmaxtrackChange);
}

// Maps a track position 0..ndet linearly onto det_lo..det_hi, which are in rad, hence the factor
// 1000. With det_lo 0.01, det_hi 0.2 and ndet 10, the step is 19 mrad and position 2 gives 48
// mrad. With ndet 0 every position gives det_lo.
double Tim_mask::band_edge(int position) const {
  const double step = ndet > 0 ? (det_hi - det_lo) / ndet * 1000.0 : 0.0;
  return det_lo * 1000.0 + position * step;
}

void Tim_mask::dmintrackChange(ui::Component* Sender) {
  (void)Sender;
  Dmin->SetText(mrad_text(band_edge(dmintrack->Position())));
}

void Tim_mask::dmaxtrackChange(ui::Component* Sender) {
  (void)Sender;
  Dmax->SetText(mrad_text(band_edge(dmaxtrack->Position())));
}

// The track bars span the new cube's detectors, from the first to the last, and Dmin and Dmax take
// the cube's band edges: edges left from an earlier cube or the form's start would sum detectors
// the bars do not show.
void Tim_mask::place_tracks() {
  // The change handlers are detached while max and position are set, so these moves do not rewrite
  // Dmin and Dmax halfway. The two texts are then written once, from the final positions.
  const auto lower = dmintrack->OnChange, upper = dmaxtrack->OnChange;
  dmintrack->OnChange = {};
  dmaxtrack->OnChange = {};
  // A maximum of ndet lets positions 0..ndet reach from det_lo to det_hi through band_edge.
  dmintrack->SetMax(ndet);
  dmaxtrack->SetMax(ndet);
  dmintrack->SetPosition(0);
  dmaxtrack->SetPosition(ndet);
  dmintrack->OnChange = lower;
  dmaxtrack->OnChange = upper;
  Dmin->SetText(mrad_text(band_edge(dmintrack->Position())));
  Dmax->SetText(mrad_text(band_edge(dmaxtrack->Position())));
}

bool Tim_mask::preload_header() {
  // The width is taken from the box before the dialog, so it follows the box even when the user
  // cancels.
  cube_int_width = b32->Checked() ? 4 : 8;
  Opencub->SetDefaultExt(".cub");
  // Button10Click turns multi-select on in this shared dialog, so it is switched off again here.
  Opencub->SetOptions(Opencub->Options() & ~ui::ofAllowMultiSelect);
  // On cancel, swap byte is unchecked and cube_name and the detector fields keep their earlier
  // values.
  if (!Opencub->Execute()) {
    SW->SetChecked(false);
    return false;
  }
  const std::string path = Opencub->FileName();
  std::printf("file is %s\n", path.c_str());
  cube_files::cube_head h;
  const cube_files::head_result r = cube_files::read_head(path.c_str(), cube_int_width, h);
  // An empty cube_name makes make images refuse the thickness and detector series until a header
  // reads.
  if (r != cube_files::head_ok) {
    cube_name.clear();
    head_message(r, path);
    return false;
  }
  cube_name = path;
  // A zero count is only printed; loading goes on with the values read_head returned.
  if (h.ndet_was_zero) std::printf("!!!!ERROR ndet=0");
  if (h.nsli_was_zero) std::printf("!!!!ERROR nsli=0");
  ndet = static_cast<int>(h.ndet);
  nsli = static_cast<int>(h.nsli);
  det_lo = h.det_lo;
  det_hi = h.det_hi;
  std::printf("det= %f %f [ndet=%d]\n", det_lo, det_hi, ndet);
  place_tracks();
  // Swap byte is set from the header's byte order, replacing whatever the user had checked.
  SW->SetChecked(h.big_endian);
  return true;
}

void Tim_mask::Button7Click(ui::Component* Sender) {
  (void)Sender;
  // The result is dropped: a refusal has already been reported inside preload_header.
  preload_header();
}

// F: the detector response, angle (mrad) and weight per line.
void Tim_mask::Button8Click(ui::Component* Sender) {
  (void)Sender;
  OpenWeight->SetDefaultExt(".cub");
  if (!OpenWeight->Execute()) return;
  const std::string path = OpenWeight->FileName();
  profili read;
  // The file is first read with space-separated columns, then with tab-separated ones; it is
  // refused only if both reads return a negative value.
  if (read.import_ascii(path.c_str(), 2, ' ') < 0 && read.import_ascii(path.c_str(), 2, '\t') < 0) {
    // The response in use stays as it was rather than being lost to an unreadable file.
    catalogue::warn("the weights file " + path + " does not read as two columns");
    return;
  }
  // An empty profile is refused here, because get_x(n - 1) below needs at least one line.
  if (read.get_len() < 1) {
    catalogue::warn("the weights file " + path + " holds no line of angle and weight: the weights are unchanged");
    return;
  }
  // The weights are switched on once a response is read: a refused file changes nothing.
  Won->SetChecked(true);
  *weight_profile = read;
  weight_profile->set_name("weight");
  const int n = weight_profile->get_len();
  // Dmin takes the first line's angle rounded down and Dmax the last line's rounded up, so 33.4
  // and 199.2 give 33 and 200.
  Dmin->SetText(std::to_string(static_cast<long long>(std::floor(weight_profile->get_x(0)))));
  Dmax->SetText(std::to_string(static_cast<long long>(std::ceil(weight_profile->get_x(n - 1)))));
  Form1->profiles.add(*weight_profile);
  // Only the file name is shown, without its directories.
  wname->SetText(std::filesystem::path(path).filename().string());
}

void Tim_mask::Button10Click(ui::Component* Sender) {
  (void)Sender;
  Opencub->SetDefaultExt(".cub");
  Opencub->SetOptions(Opencub->Options() | ui::ofAllowMultiSelect);
  if (!Opencub->Execute()) return;
  std::vector<std::string> names = Opencub->Files();
  // When Files() returns nothing, the single FileName is used, so names.front() below always
  // exists.
  if (names.empty()) names.push_back(Opencub->FileName());
  std::printf("file is %s\n", names.front().c_str());
  cube_files::cube_head h;
  // Only the first file's header is read, always with 8-byte integers whatever the 32bit box says.
  // Its detector range and step count then stand for every listed cube.
  const cube_files::head_result r = cube_files::read_head(names.front().c_str(), 8, h);
  // On a refusal the whole list is dropped together with the current name and the count.
  if (r != cube_files::head_ok) {
    cube_name.clear();
    cube_list.clear();
    cube_count = 0;
    head_message(r, names.front());
    return;
  }
  // Count, list and current name are all set from the same names, so they agree.
  cube_count = static_cast<int>(names.size());
  cube_list = names;
  cube_name = names.front();
  SW->SetChecked(h.big_endian);
  std::printf("ndet=%lld\n", h.rows);
  std::printf("ndet=%lld\n", h.columns);
  std::printf("ndet=%d\n", 0);
  std::printf("ndet=%lld\n", h.ndet_was_zero ? 0LL : h.ndet);
  ndet = static_cast<int>(h.ndet);
  nsli = static_cast<int>(h.nsli);
  det_lo = h.det_lo;
  det_hi = h.det_hi;
  std::printf("det= %f %f\n", det_lo, det_hi);
  place_tracks();
  // The step before the last, and step 0 of a cube of one step.
  Tval->SetValue(std::max(nsli - 2, 0));
  // Switches extract to the position series, which works on this list.
  var_set->SetItemIndex(3);
  // Each cube's configuration count is read with the first header's byte order. A cube that fails
  // to read is only reported and stays in the list.
  for (size_t i = 0; i < cube_list.size(); i++) {
    float ntds = 0;
    if (cube_files::read_configurations(cube_list[i].c_str(), h.big_endian, ntds))
      std::printf("%d NTDS=%d\n", static_cast<int>(i), static_cast<int>(ntds));
    else
      std::printf("%d %s does not read\n", static_cast<int>(i), cube_list[i].c_str());
  }
}

// sum selected: the listed cubes become current in turn; the last one stays current.
void Tim_mask::Button11Click(ui::Component* Sender) {
  (void)Sender;
  for (const std::string& name : cube_list) cube_name = name;
}

// Asks tds_cross_section for the band with its third value built from the cube's own upper edge,
// then from hi, and returns band over file. A det_hi of 0.2 gives 0.019 × 200 = 3.8. A file value
// of 0 gives 0 instead of a division.
double Tim_mask::correction_factor(double hi) {
  double band_file[3] = {0, 1.9, 0.019 * det_hi * 1000.0};
  double band[3] = {0, 1.9, 0.019 * hi * 1000.0};
  double s_file = 0, s_band = 0, total = 0;
  tds_cross_section(31, s_file, total, band_file);
  tds_cross_section(31, s_band, total, band);
  const double f = s_file != 0 ? s_band / s_file : 0.0;
  std::printf("correction factor= %f\n", f);
  return f;
}

void Tim_mask::BitBtn2Click(ui::Component* Sender) {
  (void)Sender;
  // Read again at every click, so checking 32bit after Preload still takes effect here.
  cube_int_width = b32->Checked() ? 4 : 8;
  double dmin_mrad = 0, dmax_mrad = 0;
  // If either field fails to read as a number, nothing is made.
  if (!catalogue::number_of({"Dmin", Dmin->Text()}, dmin_mrad) || !catalogue::number_of({"Dmax", Dmax->Text()}, dmax_mrad))
    return;
  // mrad to rad, the units of det_lo, det_hi and the cube readers.
  const double lo = dmin_mrad * 0.001, hi = dmax_mrad * 0.001;
  const int swapped = SW->Checked() ? 1 : 0;
  // The position series (index 3) is exempt, because its slice reader takes neither the swap flag
  // nor the width.
  if (swapped && cube_int_width == 4 && var_set->ItemIndex() != 3) {
    catalogue::warn("big-endian cubes with 32-bit integers are not read: uncheck 32bit");
    return;
  }
  const int series = var_set->ItemIndex();
  // The thickness and position series sum the detectors of the band Dmin..Dmax: a reversed or empty
  // band holds none and would give images of zeros.
  if ((series == 1 || series == 3) && !(lo < hi)) {
    catalogue::warn("Dmin must be below Dmax: the band holds no detector, nothing was added");
    return;
  }
  // The position series reads cube_list rather than cube_name, so it is not held back here.
  if ((series == 1 || series == 2) && cube_name.empty()) {
    catalogue::warn("no cube is loaded: choose one with Preload");
    return;
  }
  gestore& archive = Form1->archive;
  switch (series) {
    case 1: {  // thickness series
      // With extrapolate checked, the correction factor is only printed to the console before the
      // cube is read.
      if (extr->Checked()) correction_factor(hi);
      image3D& stack = Form1->stacks[0];
      // Weights are applied only when weighted is checked. A return of -2 means no weighted
      // detector lies in the band; any other nonzero value means the read failed.
      const int read = stack.read_cube(cube_name.c_str(), lo, hi, Won->Checked() ? 1 : 0, *weight_profile, swapped,
                                       cube_int_width);
      if (read == -2) {
        catalogue::warn("no detector of the cube " + cube_name + " lies between Dmin " + Dmin->Text() + " and Dmax " +
                        Dmax->Text() + " mrad with a weight: nothing was added");
        return;
      }
      if (read != 0) {
        catalogue::warn("the cube " + cube_name + " was not read: nothing was added");
        return;
      }
      // The stack's images are brought to one size before the stack goes into the archive, and the
      // list is refreshed to show them.
      stack.equalise_sizes();
      archive.append_stack(stack);
      refresh_list();
      break;
    }
    case 2: {  // detector series
      // The scan region comes from the roi of archive argument 1; full region passes it but asks
      // for the whole scan.
      const image_rect r = archive.get_arg(1).roi();
      const bool full = selsec->Checked();
      // A region with no width or no height is refused unless full region is checked.
      if ((r.right - r.left == 0 || r.bottom - r.top == 0) && !full) {
        catalogue::warn("the region of arg1 is empty: draw one or check full region");
        return;
      }
      immagini result;
      const int read =
          result.read_stem_result(cube_name.c_str(), r.left, r.top, r.right, r.bottom, swapped, full ? 1 : 0, cube_int_width);
      if (read == -2) {
        catalogue::warn("the region of arg1 holds no pixel of the scan of " + cube_name + ": nothing was added");
        return;
      }
      if (read != 0) {
        catalogue::warn("the cube " + cube_name + " was not read: nothing was added");
        return;
      }
      archive.add_image(result);
      refresh_list();
      break;
    }
    case 3: {  // position series
      std::vector<cube_files::position> points;
      std::string fault;
      // A false return means xyin.dat, looked up in the working directory, did not open. A
      // non-empty fault means it opened but something in it was refused.
      if (!cube_files::read_positions("xyin.dat", points, fault)) {
        catalogue::warn("file not found");
        return;
      }
      if (!fault.empty()) {
        catalogue::warn("xyin.dat: " + fault + ": nothing was added");
        return;
      }
      if (cube_list.empty()) {
        catalogue::warn("no cubes listed: choose them with multiple preload");
        return;
      }
      // The separable quadratic surface has 5 parameters: fewer cubes than that do not determine it.
      if (cube_list.size() < 5) {
        catalogue::warn("the position series fits a surface of 5 parameters: it needs at least 5 cubes, " +
                        std::to_string(cube_list.size()) + " are listed; nothing was added");
        return;
      }
      // Position i belongs to cube i; positions beyond the number of cubes are ignored.
      if (points.size() < cube_list.size()) {
        catalogue::warn("xyin.dat holds " + std::to_string(points.size()) + " positions for " +
                        std::to_string(cube_list.size()) + " cubes");
        return;
      }
      int thickness_step = 0;
      // The step must read as an integer from 0 up; otherwise nothing is made.
      if (!take_number(Tval->Text(), integer_field("thickness step", 0, INT_MAX), thickness_step)) return;
      // The surfaces span the positions' bounding box: positions of one x or one y give images of
      // no width or height.
      {
        std::vector<float> px, py;
        // Only the first cube_list.size() positions are tested, since only those are used below.
        for (size_t i = 0; i < cube_list.size(); i++) {
          px.push_back(points[i].x);
          py.push_back(points[i].y);
        }
        if (!points_cover_area(px.data(), py.data(), static_cast<int>(px.size()))) {
          catalogue::warn("the positions of xyin.dat for the " + std::to_string(cube_list.size()) +
                          " cubes cover no area in x and y (one x or one y for all): nothing was added");
          return;
        }
      }
      std::vector<float> xs, ys, ms;
      std::string out_text;
      immagini slice;
      for (size_t i = 0; i < cube_list.size(); i++) {
        // cube_name moves with the loop so that the messages name the failing cube. The last cube
        // read, or the one that failed, stays current.
        cube_name = cube_list[i];
        const int read =
            slice.read_cube_slice(cube_name.c_str(), lo, hi, thickness_step, Won->Checked() ? 1 : 0, *weight_profile);
        if (read == -2) {
          catalogue::warn("no detector of the cube " + cube_name + " lies between Dmin " + Dmin->Text() + " and Dmax " +
                          Dmax->Text() + " mrad with a weight: nothing was added");
          return;
        }
        if (read != 0) {
          catalogue::warn("the cube " + cube_name + " was not read or holds no thickness " +
                          std::to_string(thickness_step) + " (the console says which): nothing was added");
          return;
        }
        // The roi is reset so that the statistics cover the whole slice. st[0] is the value
        // recorded for this position.
        slice.reset_roi();
        float st[8] = {};
        slice.statistics(st, 0);
        const cube_files::position& p = points[i];
        char line[200];
        // Each line holds the position's label, x, y and that value; a line longer than 199
        // characters is cut off.
        std::snprintf(line, sizeof line, "%s %f %f %f\n", p.label.c_str(), p.x, p.y, st[0]);
        out_text += line;
        xs.push_back(p.x);
        ys.push_back(p.y);
        ms.push_back(st[0]);
      }
      {
        // Written only once every cube has been read, so a failing cube leaves out_.dat as it was.
        // Binary mode writes each "\n" unchanged.
        std::ofstream out("out_.dat", std::ios::binary);
        if (!(out << out_text) || !out.flush()) {
          catalogue::warn("out_.dat cannot be written: nothing was added");
          return;
        }
      }
      const int n = static_cast<int>(xs.size());
      immagini fit2, interp, fit;
      // The interpolation target is a zeroed 100×100 single-layer image that takes the first 64
      // params of the last slice read.
      interp = immagini(100, 100, 1);
      interp.set_constant(0);
      for (int w = 0; w < 64; w++) interp.params[w] = slice.params[w];
      // The interpolation needs the triangles of tria.txt: without them (or after its message on a
      // bad one) nothing is added, rather than an image of zeros.
      const int triangulated = interp.interp_scattered(xs.data(), ys.data(), ms.data(), n, 100, 100);
      // Any nonzero return adds nothing, but only -1 gets a message here.
      if (triangulated != 0) {
        if (triangulated == -1) catalogue::warn("tria.txt cannot be read: the position series needs its triangles, nothing was added");
        return;
      }
      // Both fits fill 100×100 grids. The three images enter the archive in the order fit2,
      // interp, fit.
      fit2.fit_scattered2(xs.data(), ys.data(), ms.data(), n, 100, 100);
      fit.fit_scattered(xs.data(), ys.data(), ms.data(), n, 100, 100);
      archive.add_image(fit2);
      archive.add_image(interp);
      archive.add_image(fit);
      refresh_list();
      break;
    }
    default:  // "all" makes nothing
      break;
  }
}
