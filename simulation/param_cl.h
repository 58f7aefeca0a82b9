// SPDX-License-Identifier: GPL-3.0-or-later
// The simulation parameter table: 171 numbered slots of label and value, its ".par" files and loop log.
// Slot numbers are the interface: every dialog, engine and answer-file writer addresses settings by them.
#pragma once

class Param_cl {
 public:
  static constexpr int n_slots = 171;      // slots 0 .. 170
  static constexpr int n_labelled = 160;   // slots 0 .. 159 carry a label
  static constexpr int n_file_slots = 150; // slots 0 .. 149 go into table copies and old files
  static constexpr int label_length = 12;  // every label is exactly 12 characters, blank padded

  // Labels every slot and sets the defaults.
  Param_cl();

  // Value of a slot; 0 for a slot number outside 0 .. 170.
  float get(int slot) const;
  // Stores a value; a slot number outside 0 .. 170 is ignored.
  void set(int slot, float value);
  // Stores the leading decimal number of the text (leading blanks skipped; 0 when none leads).
  void set_text(int slot, const char* text);
  // Copies the 12-character label and its NUL into buffer (at least 13 bytes); "" for unlabelled slots.
  void get_label(int slot, char* buffer) const;
  // Copies the values of slots 0 .. 149; labels and slots 150 .. 170 keep their own contents.
  void copy_values(const Param_cl& source);

  // Writes slots 0 .. 149 as "%s %10.6e" lines and an empty line. 0 on success; -1 after a
  // message.
  int save_file(const char* path) const;
  // Appends slots 0 .. count-1 as "%s %f" lines and an empty line (the loop log). 0 or -1 after a message.
  int append_file(const char* path, int count) const;
  // Reads a line per slot, the value of each from its 14th character on, from slot 0 until the end
  // of the file or the first empty line (a loop-log block), at most slots 0 .. 149; the slots after
  // the last line keep their values. The table changes only when the whole file reads: a missing
  // file, one with no value line, a line that holds no number, or a last value line that ends the
  // file without its line feed gives a message, -1, and leaves it as it was.
  int load_file(const char* path);

  // Aberration accessors (the 25-entry aberration slot order of aber_vector.h).
  // Raw value of the slot of entry e (0 .. 24); 0 outside.
  float aber_slot_value(int entry) const;
  // Cartesian component of name index i (entry i+1), in mm; 0 outside 0 .. 23.
  float aber_cartesian(int name_index) const;
  // Coefficient of name index i in the outside suite's convention, times sign, in mm;
  // name index -1 gives the defocus (entry 0); 0 outside -1 .. 23.
  float aber_polar(int name_index, float sign) const;
  // Fills the 127 coefficients (angstrom) of an aberration vector; listing 1 prints each entry.
  void fill_aber_vector(float* vector, int listing) const;

 private:
  char label_[n_slots][16];
  float value_[n_slots];
};

// Leading decimal number of a text as the table's text conversion reads it: blanks skipped, then
// [sign] digits [. digits] [e [sign] digits]; 0 when no number leads. found (if given) tells which.
double param_text_to_number(const char* text, bool* found = nullptr);
