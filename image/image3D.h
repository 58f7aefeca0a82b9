// SPDX-License-Identifier: GPL-3.0-or-later
// A stack of images of one size treated as a volume of rows, columns and slices: built from
// archive images, from a volume file or as a body of revolution; 3-D Fourier transforms,
// sections, projections, a per-pixel parabola fit against a header value, volume files, and the
// return of its slices into the archive (gestore::append_stack).
//
// Slots: the stack keeps its images in the archive's first list (list1, count1 slots). Slot 0 is
// a scratch slot that every stack has from its construction on, even when empty; slots 1 to
// count1 - 1 are the slices. So an image appended with gestore::add_image always becomes a slice,
// an empty stack has count1 == 1, and count1 is always the number of slices plus one (the slot
// count that volume files record in their header).
#pragma once

#include "image/gestore.h"

class profili;

class image3D : public gestore {
 public:
  // An empty stack: only the scratch slot.
  image3D();

  // Rows and columns of every slice, set by equalise_sizes, read_bin and from_revolution.
  int slice_rows = 0;
  int slice_cols = 0;
  // Smallest slice minimum and largest slice maximum found by the last export.
  double value_low = 0.0;
  double value_high = 0.0;

  int slices() const { return count1 - 1; }
  // Slot k; a negative k prints a line and gives slot 0, k past the end gives the last slot.
  immagini& get_slice(int k);
  // Deletes every slice; the scratch slot stays (count1 = 1).
  void remove();
  // "center %d =%f\n" with the slot index and its centre row, for every slot.
  void print_centres() const;
  // Gives every slice the largest rows and columns among the slices; a smaller slice keeps its
  // content in the middle and repeats its edge rows and columns outwards.
  void equalise_sizes();
  // The stack becomes the body of revolution of a real image of n rows and m columns: m slices
  // of 2n x 2n whose pixel at radius r from the centre is the source's value at row r, column s - 1.
  // 0 done; -1 (message shown, stack unchanged) when the image is empty or the slices do not fit
  // in the free memory.
  int from_revolution(const immagini& source);

  // This stack becomes the 3-D transform (exponent -, scaled by 1/(rows columns slices)) of the
  // source stack's slices, which need the source's slice_rows x slice_cols; the source is left
  // untouched and may not be this stack. Power: |F|^2 in real slices; complex: F in complex slices.
  // Every slice is named "FT". Returns 0, or -1 (stack unchanged) when the source has no slices,
  // no slice size, or a slice of another size.
  int fft3d_power(const image3D& source);
  int fft3d_complex(const image3D& source);

  // A cut through the volume: axis 0 gives slice_rows x slices with pixel (j, s - 1) = slice s at
  // row j, column slice_cols/2 + offset; axis 1 gives slice_cols x slices with slice s at row
  // slice_rows/2 + offset, column j. Positions outside a slice give 0. Named "sezione %d".
  immagini& section(immagini& result, int axis, int offset) const;
  // Sums through the volume: axis 0 over each row's columns (slice_rows x slices), axis 1 over each
  // column's rows (slice_cols x slices), axis 2 along the slices (slice_rows x slice_cols, the sum
  // of the slices). Another axis prints a line and leaves the result unchanged. Named "projection %d".
  immagini& projection(immagini& result, int axis) const;
  // Per pixel, a parabola p0 + p1 t + p2 t^2 fitted to the slices' moduli against their header slot
  // 10 (t); the result's pixel is the vertex -p1 / (2 p2), or 0 where the fit has no curvature.
  // The result has the first slice's size and header.
  void find_surface_tilt(immagini& result) const;

  // Volume files: 19 little-endian 16-bit header words (data code, rows, columns, slot count,
  // 15 zeros), then the slices row by row, as 32-bit floats or as 16-bit levels
  // trunc((v - value_low) F / (value_high - value_low)).
  // export_bin writes "image3d.bin" in the current folder: no header, levels with F = 255.
  int export_bin();
  // values 0: levels with F = 32385, other: floats; header 1 writes the header with data code values.
  // 0 written; -1 (message) when the file cannot be written.
  int write_bin(const char* path, int values, int header);
  // Replaces the slices by the file's volume. mode 0: no header, 16-bit levels; mode -1: two words
  // skipped, floats; other modes: the header gives the data code (0 levels, else floats), the sizes
  // and the slot count. Without a header dims gives rows, columns and the number of slices. Levels
  // are read as their values. The file must hold every slice it announces (a header's slot count
  // may also name one slice more than the file holds, as written above); a short or malformed file
  // is refused with a message and the stack is left unchanged. 0 read, -1 refused.
  int read_bin(const char* path, const int dims[3], int mode);

  // STEM data cube (defined in simulation/stem_cube.cpp): slices 1 .. nsli become the records of
  // each thickness summed over the detectors with their share of the window [dmin, dmax] (rad),
  // "fig_s%d"; slice nsli + 1 the counts, "counts". width 4 reads 4-byte little-endian integers;
  // swapped a big-endian cube. 0, or -1 (stack unchanged) for a file that cannot be opened, sizes
  // that are not positive or a file shorter than its sizes announce.
  int read_cube(const char* path, double dmin, double dmax, int weighted, const profili& response, int swapped,
                int width);
};
