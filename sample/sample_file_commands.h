// SPDX-License-Identifier: GPL-3.0-or-later
// File menu engine of OpenSample, SaveSample and Save Cells for the supercell kinds (.krk, .xyz,
// coordinate files, numbered .cel cells); recipes, .txt/.at/.vf0 files and unit cells live elsewhere.
#pragma once

#include <functional>
#include <string>

#include "sample/slicelist.h"

// Kind of a sample file, chosen by the last four characters of its name (case-sensitive).
enum class sample_file_kind {
  recipe,        // ".ste", ".sa1": layered sample recipe
  krk,           // ".krk"
  txt_cell,      // ".txt": "|" text cell
  mactempas_at,  // a name ending in ".at"
  vff,           // ".vf0", ".vff"
  xyz,           // SaveSample: the last four characters begin with ".xy"
  coordinates,   // OpenSample: any other name
};
sample_file_kind open_sample_kind(const std::string& name);
sample_file_kind save_sample_kind(const std::string& name);

// The Options that OpenSample passes on.
struct sample_open_options {
  int xyzunits = 0;  // 0 A, 1 nm, 2 um
  int skip_xyz = 0;  // tokens before the position
  int skipname = 0;  // tokens before the symbol
  // Called after a ".krk" file was read, before the shared sites are grouped: the Options'
  // "limit input cell" removes the atoms outside the limit box here. May be empty.
  std::function<void(SliceList&)> limit_box;
};

// Result of open_sample_file / save_sample_file for a kind that another part handles.
constexpr int sample_kind_not_handled = -2;

// Reads a file of the given kind (krk or coordinates) into the supercell. A coordinate file in the
// numbered layout of ".krk" (title, cell line, "Z x y z occupancy dw" lines ended by -1) is read
// as ".krk": multislice files of that layout commonly carry ".xyz" names, and SaveSample writes
// ".krk" for names it does not know, so the coordinate reader would take their title as a symbol
// and fail at the file's end. Returns 0, -1 on a failed read (the supercell is unchanged; the reader has shown
// why), or sample_kind_not_handled for the other kinds. After a ".krk" read the caller marks the
// supercell as the sample (parameter slot 135 = 1).
int read_sample(SliceList& supercell, const std::string& path, sample_file_kind kind,
                const sample_open_options& options);
// OpenSample: read_sample with the kind of the name.
int open_sample_file(SliceList& supercell, const std::string& path, const sample_open_options& options);

// Writes the supercell as a file of the given kind (xyz or krk); 0, -1 (after a message), or
// sample_kind_not_handled.
int write_sample(SliceList& supercell, const std::string& path, sample_file_kind kind);
// SaveSample: write_sample with the kind of the name.
int save_sample_file(SliceList& supercell, const std::string& path);

// Save Cells with a ".cel" name: writes the numbered cell files into the current folder; name
// becomes the bare file name for the batch-file writers. Shows "wrong cell orientation for EMS"
// for -10. Returns the result of SliceList::write_cel_files.
int save_cel_files(SliceList& supercell, std::string& name);

// True when the file holds the numbered layout (title line, three cell sizes, atom lines that
// start with an atomic number).
bool is_numbered_layout(const std::string& path);
