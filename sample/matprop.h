// SPDX-License-Identifier: GPL-3.0-or-later
// Materials database: element symbols (elemento), binary compounds A-B with lattice and elastic
// constants (matprop), and the list read from "materiali_ext.txt" (matproplist) with Vegard mixing.
#pragma once

#include <string>
#include <vector>

class elemento {
 public:
  elemento();
  void copy_from(const elemento& other);
  // Copies the symbol into text (at least 3 characters), cut to two characters.
  void symbol(char* text) const;
  // Nothing for an empty text; one character as is; else the first character alone when the second
  // is a blank, otherwise the first two.
  void set_name(const char* text);
  // As set_name, and a second character '_' also keeps the first character alone.
  void set_symbol(const char* text);
  // 1 when the symbol and the text have the same length and characters, else 0.
  int equals(const char* text) const;

  char name[18];
  float weight;
};

class matprop {
 public:
  matprop();
  matprop(const matprop& other);
  matprop& operator=(const matprop& other);
  void copy_from(const matprop& other);

  double lattice_a() const { return a; }
  double lattice_c() const { return c; }
  // e(i+1) for i = 0..5; 0 outside.
  double elastic_constant(int i) const;
  double anisotropy() const;
  double poisson_ratio() const;
  // Cubic compliances: 0 S11, 1 S12, 2 S44; 0 for any other index.
  double compliance(int i) const;
  // Factor of the layer spacing strained to the reference lattice constant a0.
  double strained_factor(double a0) const;
  double c_ratio_factor(double a0) const;
  // 1 when (A, B) is the material's pair, -1 when reversed, 0 otherwise or for another type.
  int matches(const elemento& A, const elemento& B, int type) const;
  void print() const;

  elemento A, B;
  double a = 0, c = 0;
  int type = 0;  // 0 cubic, 1 hexagonal
  double e[6] = {0, 0, 0, 0, 0, 0};
};

// The file a materials list was read from: path, size and modification time.
struct matproplist_source {
  std::string path;
  long long size = -1, mtime_ns = 0;
  bool operator==(const matproplist_source&) const = default;
};

class matproplist {
 public:
  matproplist();

  // Reads the file from the path, else the same name in the DOZERU folder. 0, or -10 (list kept)
  // when neither opens, or -11 when some lines are no entry: the list holds the others, and
  // problems() names the lines passed over, one a line. A file with no entry at all is -11 with
  // the list kept.
  int read_file(const char* path);
  const std::string& problems() const { return problems_; }
  // Index of the first material of the type matching the pair in either order, else -1.
  int find_pair(const char* A, const char* B, int type) const;
  // Copy of material i; the default material (a 0, all e 1) for i < 0 or beyond the list.
  matprop get(int i) const;
  matprop get_pair(const char* A, const char* B, int type) const;
  // Vegard mixing of the four pairs; conc = x (A1), x' (A2), y (B1), y' (B2).
  matprop mix(const char* A1, const char* A2, const char* B1, const char* B2, const float* conc,
              int type) const;
  void print() const;

  int total() const { return n_total; }
  int cubic() const { return n_cubic; }
  int hexagonal() const { return n_hex; }

 private:
  std::vector<matprop> materials;
  matprop default_material;
  int n_total = 0, n_cubic = 0, n_hex = 0;
  matproplist_source source_;    // empty unless the list holds exactly that file's contents
  std::string source_messages_;  // the console lines its reading printed
  std::string problems_;         // the lines of the last reading that were passed over
};
