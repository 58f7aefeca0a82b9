// SPDX-License-Identifier: GPL-3.0-or-later
// The sweep's rows of the image catalogue's menus and of the thumbnail popup. A catalogue command
// works on the images selected in the catalogue's list: the sweep selects the items of the images
// the row takes (arg1's, then arg2's and arg3's), so that a row of two or three operands gets
// selections whose images disagree in size, type or pixel.
#include "tests/sweep/window_sweep.h"

namespace sweep {

namespace {

// Faults the sweep sees in these rows that are not mended yet.
const std::vector<row_note>& catalogue_known_faults() {
  // The list of catalogue rows with a fault seen and not yet mended; with_notes copies each note's
  // text into that row's known_fault. It is empty, so no catalogue row gets a known_fault and none
  // of their cases is skipped for one. A row added here must use a path spelled exactly as in
  // catalogue_menu_rows.
  static const std::vector<row_note> notes = {
  };
  // The vector is a function-local static built on the first call, so the returned reference stays
  // valid for the rest of the run, and later calls reuse the same list.
  return notes;
}

// Rows whose result may be constant from operands that are not.
const std::vector<row_note>& catalogue_flat_results() {
  // with_notes copies each text here into the named row's flat field, which excuses that row's
  // constant or all-zero results from non-constant operands. Example for its one entry: a positive
  // image with a max threshold of 0 has every pixel above the threshold, so the whole result is 1.
  // Every other catalogue row keeps flat as nullptr and may not give such a result.
  static const std::vector<row_note> notes = {
  {"Window image catalogue > Image > Thereshold",
   "a max threshold typed as 0 lies below every pixel of a positive image, which binarises to 1 everywhere"},
  };
  // The reference stays valid after the call because the list is a static; with_notes reads it
  // once for each call to catalogue_menu_rows.
  return notes;
}

}  // namespace

// The stores each entry of the catalogue reads besides its operands (the options, the supercell, the
// Debye-Waller table), as the sweep's recording shows them; the sweep fails a row whose reads
// differ from the recording either way.
const std::vector<row_reads>& catalogue_store_reads() {
  // Each entry sets row::reads for one path, and every entry here is store::options. A catalogue
  // row not listed keeps reads at none_else, so it must be seen to read none of the options, the
  // supercell or the Debye-Waller table. The check fails both ways: listing a row that reads
  // nothing is as much a fault as leaving out one that reads. Paths keep the rows' spelling and
  // trailing spaces, as in "sim x " and "Extended ".
  static const std::vector<row_reads> reads = {
    {"Window image catalogue > Edit > Delete", store::options},
    {"Window image catalogue > Image > Operations > sum", store::options},
    {"Window image catalogue > Image > Operations > TDS sum", store::options},
    {"Window image catalogue > Image > Operations > ||x1||^2", store::options},
    {"Window image catalogue > Image > Operations > im(x)*arg2", store::options},
    {"Window image catalogue > Image > Operations > im(x)/arg2", store::options},
    {"Window image catalogue > Image > Operations > im1/im2", store::options},
    {"Window image catalogue > Image > through im par average", store::options},
    {"Window image catalogue > Image > histogs", store::options},
    {"Window image catalogue > Image > baricenter", store::options},
    {"Window image catalogue > Image > Normalize > To ref area", store::options},
    {"Window image catalogue > Image > Background > subtract ref area", store::options},
    {"Window image catalogue > Image > Resize > spline", store::options},
    {"Window image catalogue > Image > Resize > rebin", store::options},
    {"Window image catalogue > Image > Thereshold", store::options},
    {"Window image catalogue > Image > Crop", store::options},
    {"Window image catalogue > Image > Blur", store::options},
    {"Window image catalogue > Image > Replicate", store::options},
    {"Window image catalogue > Image > Custom > gaiuss series", store::options},
    {"Window image catalogue > Image > Custom > round gauss series", store::options},
    {"Window image catalogue > Image > Custom > vortex series", store::options},
    {"Window image catalogue > Image > Simmetrize > sim x ", store::options},
    {"Window image catalogue > Image > Simmetrize > sim y", store::options},
    {"Window image catalogue > Image > Simmetrize > sim x-y", store::options},
    {"Window image catalogue > Image > Swap", store::options},
    {"Window image catalogue > Image > Custom > add cromatic foc", store::options},
    {"Window image catalogue > Special > section", store::options},
    {"Window image catalogue > Special > find surface tilt", store::options},
    {"Window image catalogue > Special > find x y using arg3 4", store::options},
    {"Window image catalogue > Union > image->line Y", store::options},
    {"Window image catalogue > Union > image->line X", store::options},
    {"Window image catalogue > Union > align/scale > by rect (stretch ok)", store::options},
    {"Window image catalogue > Union > align/scale > by rect2 (stretch)", store::options},
    {"Window image catalogue > Union > align/scale > By rect 3 (no scale)", store::options},
    {"Window image catalogue > Union > align/scale > By baricenter", store::options},
    {"Window image catalogue > Union > align/scale > By rect and magnfication", store::options},
    {"Window image catalogue > Union > align/scale > By rect4", store::options},
    {"Window image catalogue > Union > align/scale > Extended ", store::options},
    {"Window image catalogue > 3D > section", store::options},
    {"Window image catalogue > 3D > project", store::options},
    {"Window image catalogue > 3D > expand images", store::options},
    {"Window image catalogue > 3D > FT", store::options},
  };
  // The returned reference is to a static, so catalogue_menu_rows and any other caller see the
  // same list.
  return reads;
}

// Builds the catalogue rows as literals, then sets their notes and then their reads by path. Each
// literal gives the path, the operands, the geometry of what it adds, the stores it changes and,
// for some, a combination. Fields left out keep their defaults: changes is none_else, combines
// allows nothing, and known_fault, flat, nan_passes and gives2 are nullptr or empty until
// with_notes or with_reads fills them. Deletion rows declare store::archive_edit, and profile or
// statistic rows that add curves declare store::view.
std::vector<row> catalogue_menu_rows() {
  // with_notes is applied to the literal rows first, and with_reads to its result, so both sets of
  // paths are matched against the same row paths. Example of a combination: "sum" allows types,
  // which is real_complex | complex_real, or 3. A size disagreement is 1 << 2, or 4, and 3 & 4 =
  // 0, so excuses gives false and the sum must refuse such operands. The stack rows allow types |
  // sizes | pixels, which is 15, so they excuse each of those disagreements.
  return with_reads(with_notes({
    {"Window image catalogue > Edit > Delete", operands::arg12, made::own, store::archive_edit},
    {"Window image catalogue > Image > Operations > sum", operands::arg12, made::same, none_else,
     {types, "complex arithmetic (a real image has imaginary part 0) on images of one size and pixel size: other sizes and pixel sizes are refused"}},
    {"Window image catalogue > Image > Operations > TDS sum", operands::arg12, made::same, none_else,
     {types, "complex arithmetic (a real image has imaginary part 0) on images of one size and pixel size: other sizes and pixel sizes are refused"}},
    {"Window image catalogue > Image > Operations > ||x1||^2", operands::arg1, made::same},
    {"Window image catalogue > Image > Operations > im(x)*arg2", operands::arg12, made::same, none_else,
     {types, "complex arithmetic (a real image has imaginary part 0) on images of one size and pixel size: other sizes and pixel sizes are refused"}},
    {"Window image catalogue > Image > Operations > im(x)/arg2", operands::arg12, made::same, none_else,
     {types, "complex arithmetic (a real image has imaginary part 0) on images of one size and pixel size: other sizes and pixel sizes are refused"}},
    {"Window image catalogue > Image > Operations > im1/im2", operands::arg12, made::same, none_else,
     {types, "complex arithmetic (a real image has imaginary part 0) on images of one size and pixel size: other sizes and pixel sizes are refused"}},
    {"Window image catalogue > Image > Operations > Lz", operands::arg1, made::curve},
    {"Window image catalogue > Image > statistic ", operands::arg1, made::curve, store::view},
    {"Window image catalogue > Image > trough image profil", operands::arg1, made::curve, store::view},
    {"Window image catalogue > Image > through im par average", operands::arg12, made::same, none_else,
     {types, "complex arithmetic (a real image has imaginary part 0) on images of one size and pixel size: other sizes and pixel sizes are refused"}},
    {"Window image catalogue > Image > histogs", operands::arg1, made::curve, store::view},
    {"Window image catalogue > Image > baricenter", operands::arg1, made::same},
    {"Window image catalogue > Image > Normalize > To ref area", operands::arg1, made::same, store::view},
    {"Window image catalogue > Image > Background > subtract ref area", operands::arg1, made::same, store::view},
    {"Window image catalogue > Image > repeat average > along y", operands::arg1, made::curve, store::view},
    {"Window image catalogue > Image > repeat average > along x", operands::arg1, made::curve, store::view},
    {"Window image catalogue > Image > repeat profile on images", operands::none, made::own},
    {"Window image catalogue > Image > Resize > spline", operands::arg1, made::resampled},
    {"Window image catalogue > Image > Resize > rebin", operands::arg1, made::rebinned},
    {"Window image catalogue > Image > Thereshold", operands::arg1, made::same},
    {"Window image catalogue > Image > Crop", operands::arg1, made::cropped},
    {"Window image catalogue > Image > Blur", operands::arg1, made::same},
    {"Window image catalogue > Image > Simmetrize > sim x ", operands::arg1, made::same},
    {"Window image catalogue > Image > Simmetrize > sim y", operands::arg1, made::same},
    {"Window image catalogue > Image > Simmetrize > sim x-y", operands::arg1, made::same},
    {"Window image catalogue > Image > Replicate", operands::arg1, made::cropped},
    {"Window image catalogue > Image > Swap", operands::arg1, made::rearranged},
    {"Window image catalogue > Image > Custom > gaiuss series", operands::arg1, made::same},
    {"Window image catalogue > Image > Custom > round gauss series", operands::arg1, made::same},
    {"Window image catalogue > Image > Custom > vortex series", operands::arg1, made::same},
    {"Window image catalogue > Image > Custom > add cromatic foc", operands::arg1, made::same},
    {"Window image catalogue > Special > export3D", operands::arg12, made::own, none_else,
     {types | sizes | pixels, "a stack takes images of any size, equalised to one slice size, and of either type"}},
    {"Window image catalogue > Special > section", operands::arg12, made::own, none_else,
     {types | sizes | pixels, "a stack takes images of any size, equalised to one slice size, and of either type"}},
    {"Window image catalogue > Special > find surface tilt", operands::arg123, made::same, none_else,
     {types, "the parabola is fitted to each image's modulus, which a real and a complex image both have"}},
    {"Window image catalogue > Special > find x y using arg3 4", operands::arg123, made::same},
    {"Window image catalogue > Special > Focal serie > FFT method", operands::arg12, made::curve},
    {"Window image catalogue > Union > image->line Y", operands::arg12, made::cropped},
    {"Window image catalogue > Union > image->line X", operands::arg12, made::cropped},
    {"Window image catalogue > Union > align/scale > by rect (stretch ok)", operands::arg12, made::resampled, none_else,
     {types | sizes | pixels, "each image is cut on its own around the anchor of its region (scaled by region widths or pixel sizes): sizes, types and pixel sizes may differ"}},
    {"Window image catalogue > Union > align/scale > by rect2 (stretch)", operands::arg12, made::resampled, none_else,
     {types | sizes | pixels, "each image is cut on its own around the anchor of its region (scaled by region widths or pixel sizes): sizes, types and pixel sizes may differ"}},
    {"Window image catalogue > Union > align/scale > By rect 3 (no scale)", operands::arg12, made::own, none_else,
     {types | sizes | pixels, "each image is cut on its own around the anchor of its region (scaled by region widths or pixel sizes): sizes, types and pixel sizes may differ"}},
    {"Window image catalogue > Union > align/scale > By baricenter", operands::arg12, made::own, none_else,
     {types | sizes | pixels, "each image is cut on its own around the anchor of its region (scaled by region widths or pixel sizes): sizes, types and pixel sizes may differ"}},
    {"Window image catalogue > Union > align/scale > By rect and magnfication", operands::arg12, made::resampled, none_else,
     {types | sizes | pixels, "each image is cut on its own around the anchor of its region (scaled by region widths or pixel sizes): sizes, types and pixel sizes may differ"}},
    {"Window image catalogue > Union > align/scale > By rect4", operands::arg12, made::resampled, none_else,
     {types | sizes | pixels, "each image is cut on its own around the anchor of its region (scaled by region widths or pixel sizes): sizes, types and pixel sizes may differ"}},
    {"Window image catalogue > Union > align/scale > Extended ", operands::arg12, made::resampled, none_else,
     {types | sizes | pixels, "each image is cut on its own around the anchor of its region (scaled by region widths or pixel sizes): sizes, types and pixel sizes may differ"}},
    {"Window image catalogue > 3D > create from stack ", operands::arg12, made::own, none_else,
     {types | sizes | pixels, "a stack takes images of any size, equalised to one slice size, and of either type"}},
    {"Window image catalogue > 3D > delete", operands::arg12, made::own, none_else,
     {types | sizes | pixels, "a stack takes images of any size, equalised to one slice size, and of either type"}},
    {"Window image catalogue > 3D > section", operands::arg12, made::own, none_else,
     {types | sizes | pixels, "a stack takes images of any size, equalised to one slice size, and of either type"}},
    {"Window image catalogue > 3D > project", operands::arg12, made::own, none_else,
     {types | sizes | pixels, "a stack takes images of any size, equalised to one slice size, and of either type"}},
    {"Window image catalogue > 3D > Print centers", operands::arg12, made::own, none_else,
     {types | sizes | pixels, "a stack takes images of any size, equalised to one slice size, and of either type"}},
    {"Window image catalogue > 3D > export", operands::arg12, made::own, none_else,
     {types | sizes | pixels, "a stack takes images of any size, equalised to one slice size, and of either type"}},
    {"Window image catalogue > 3D > import", operands::none, made::own},
    {"Window image catalogue > 3D > expand images", operands::arg12, made::own, none_else,
     {types | sizes | pixels, "a stack takes images of any size, equalised to one slice size, and of either type"}},
    {"Window image catalogue > 3D > FT", operands::arg12, made::own, none_else,
     {types | sizes | pixels, "a stack takes images of any size, equalised to one slice size, and of either type"}},
  }, catalogue_known_faults(), catalogue_flat_results()), catalogue_store_reads());
}

// The thumbnail popup rows go through neither with_notes nor with_reads, so each keeps reads at
// none_else and known_fault and flat at nullptr. The sweep therefore expects none of them to read
// the options, the supercell or the Debye-Waller table. "set as arg2" and "set as arg3" take arg12
// operands, while "set as arg1" and "rename" take arg1 only.
std::vector<row> thumbnail_rows() {
  // For "unite", allows is types | sizes = 1 | 2 | 4 = 7. A disagreement in pixel size only is
  // pixels = 8, and 7 & 8 = 0, so that pair is not excused and must be refused, as its rule text
  // says. A real image with a complex one, or images of different counts, are combined and given
  // the cropped geometry.
  return {
    {"Thumbnail > set as arg1", operands::arg1, made::own, store::view},
    {"Thumbnail > set as arg2", operands::arg12, made::own, store::view},
    {"Thumbnail > set as arg3", operands::arg12, made::own, store::view},
    {"Thumbnail > delete", operands::arg12, made::own, store::archive_edit},
    {"Thumbnail > clearall", operands::arg12, made::own, store::archive_edit},
    {"Thumbnail > rename", operands::arg1, made::own, store::archive_edit},
    {"Thumbnail > set as GPA image", operands::arg1, made::own},
    {"Thumbnail > unite > on right of arg1", operands::arg12, made::cropped, none_else,
     {types | sizes, "the union is complex when either image is (a real image has imaginary part 0); images of other pixel sizes are "
                     "refused"}},
  };
}

}  // namespace sweep
