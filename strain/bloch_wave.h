// SPDX-License-Identifier: GPL-3.0-or-later
// Bloch-wave runs done by the sibling tools nolt1 and nolt2: the run `blochw` (answer files, the
// two tools, the result file "nolt2000.blo") and the STEM set `blochstem`, one run per plane-wave
// component of a probe, with its sums, its excitation spectrum and its ".bws" files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/immagini.h"

class unitcell_cl;
class Param_cl;
class profili;

class blochw {
 public:
  std::vector<int32_t> hkl;        // 3 per beam
  std::vector<double> excitation;  // 3 per Bloch wave: Re, Im, shown value
  std::vector<double> eigenvalue;  // per Bloch wave
  float clc[3] = {0, 0, 0};
  std::vector<double> beam_data;  // 6 per beam
  std::vector<double> matrix1, matrix2;  // beams x beams, row by row
  int32_t zone[3] = {0, 0, 0};
  float phase = 0;
  // Modulus of the probe component this run stands for (1 for a plane wave); weighs its excitations.
  float amplitude = 1;
  int32_t beams = 0;
  bool allocated = false;

  blochw() = default;
  ~blochw() { release(); }
  int get_beams() const { return beams; }
  void set_zone(int u, int v, int w);
  void set_clc(float x, float y, float z);
  // Grows only: a smaller or equal count keeps the arrays.
  void reserve_beams(int n);
  void allocate();
  void release();
  // Removes the stale result, writes the answers, runs nolt1 then nolt2 (exit statuses checked)
  // and reads the result. 0; -1 after a message (the arrays are then fresh, not filled).
  int run(const unitcell_cl& cell, const Param_cl& params);
  // "input2.inp"; false when it cannot be written.
  bool write_run_input(const Param_cl& params) const;
  // "nolt2000.blo" (or path) into the arrays. 0; -1 after a message: missing file, or a file whose
  // length or beam count disagrees with `beams` (the arrays are then unchanged).
  int read_result(const char* path = "nolt2000.blo");
};

// "input.inp" from the unit cell (asymmetric unit) and slot 18; false when it cannot be written.
bool write_bloch_crystal_input(const unitcell_cl& cell, const Param_cl& params);
// "input3.inp": the wave of Bloch wave `wave` (from 1) of the last result into "1xx000.wav".
bool write_bloch_wave_input(int wave);
// The wave-file name of a number: "%dxx000.wav" up to 9, "%dx000.wav" up to 99, else "%d000.wav".
std::string bloch_wave_file_name(int number);
// Runs a sibling tool with an answer file on standard input (standard output to stdout_file when
// not empty); false after the message "<tool> failed ..." when it cannot start or exits non-zero.
bool run_bloch_tool(const char* tool, const char* answers, const char* stdout_file);
// Removes a file of the current folder by its exact name (nothing when it is absent).
void remove_tool_file(const std::string& name);

class blochstem {
 public:
  std::vector<double> sums;  // 2 per Bloch wave
  int32_t point_count = 0;
  std::vector<blochw> points;
  float g0_length = 0, g1_length = 0, cos_angle = 0;
  float sin_angle = 0;  // sine of the angle from g0 to g1 about the zone axis (signed)
  int32_t beams = 0;
  int32_t second = 0;
  int32_t nx = 0, ny = 0;
  float dkx = 0, dky = 0;
  immagini probe;
  int g0_hkl[3] = {0, 0, 0}, g1_hkl[3] = {0, 0, 0};
  bool have_g1 = false;
  float point_floor = 0;   // modulus a probe component must exceed to be a point (1e-6 of the peak)
  bool unfinished = false;  // points made by set_probe that no STEM run has filled yet
  bool run_failed = false;  // the last STEM run stopped at a failing point; its set was discarded

  void set_probe(const immagini& image);
  // Zone of every point and the two reflections g0, g1; -1 when the zone has no g1.
  int set_zone(int u, int v, int w, unitcell_cl& cell);
  void set_beams(int n);
  void tilt_to_clc(float kx, float ky, float clc[3]) const;
  // One run per probe point; -1 (after the run's message) at the first failing point.
  int run_points(const unitcell_cl& cell, const Param_cl& params);
  void sum_excitations();
  // 0; -1 after a message when the file cannot be written.
  int save(const char* path) const;
  // 0; -1 after a message when the file cannot be opened or its sizes disagree with its length
  // (the set is then unchanged).
  int load(const char* path);
  // 150 bins from -250 eV to point 0's first eigenvalue + 10 eV; eigenvalues outside are dropped.
  // -1 on an empty set.
  int spectrum_at(profili& out, float x, float y, float z, const unitcell_cl& cell) const;
  // True when the set has points that were all run or loaded; otherwise shows why and returns false.
  bool usable() const;
  // After a failed STEM run: the partial set is dropped, so Save and STEM at refuse it.
  void discard_after_failure();
};

// The module-level run of the Bloch-wave window and the STEM set.
blochw& bloch_run();
blochstem& bloch_stem();
