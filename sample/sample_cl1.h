// SPDX-License-Identifier: GPL-3.0-or-later
// Layered strained sample recipe, kept by the main window for the whole run: an ordered stack of
// cell types along the growth direction (one element per lattice site), substitution rules that
// give part of a site to another element, and the lattice type with its per-layer strain tables.
// Files ".ste" and ".sa1" hold it as text.
#pragma once

#include <string>
#include <vector>

#include "sample/matprop.h"
#include "sample/reticolo.h"

// One cell type: eight sites, "xx" marking an empty one.
class cella {
 public:
  static constexpr int max_sites = 8;

  cella();
  // Symbol of site i when i < 8; higher i is ignored.
  void set_site(const char* name, int i);
  // Reads blank-separated symbols into the sites; returns the site count (at most 8: further
  // symbols are dropped).
  int parse(const char* text);
  // The first n symbols, each followed by one blank; n becomes the site count. text holds 3 n + 1.
  void text(char* out, int n);
  void site_symbol(char* out, int i) const;

  elemento sites[max_sites];
  int n_sites = 0;
};

// One substitution rule: a substitute element taking part of a site.
class subst_cl {
 public:
  // "%d,%d,%c%c,%f,%f" or, for a one-letter symbol, "%d,%d,%c,%f,%f". Returns the items read.
  int parse(const char* text);
  // -1 when an occupancy is negative (a parameter-slot code), else 1.
  int is_valid() const { return c1 < 0 || c2 < 0 ? -1 : 1; }

  elemento element;
  int cell_type = 0;
  int site = 0;
  float c1 = 1, c2 = 0;
};

// Why a substitution rule cannot be used, or an empty text when it can. The columns are named as the
// sample editor heads them ("nr nc mat old new"): the substitute (mat, one or two letters, blanks
// before it ignored) is an element; the layer (nr) lies in a stack of n_cell_types and the site (nc)
// in a cell of n_sites; the substitute's share (new) lies from 0 to 1; the share kept (old) lies from
// 0 to 1 with old + new at most 1 (to the four decimals a recipe file keeps), or is one of the codes
// -1 and -2 (parameter slots 23 and 24, which the conversion reads; it then gives the rest to the
// substitute).
std::string substitution_fault(const std::string& symbol, int layer, int site, double c1, double c2,
                               int n_cell_types, int n_sites);

// A rule's shares with its codes resolved: a kept share of -1 or -2 takes the value of parameter
// slot 23 or 24 (clamped to 0..1) and the substitute the rest. Shares that are no codes stay.
void resolve_rule_shares(float& c1, float& c2, float slot23, float slot24);

class Sample_cl1 {
 public:
  Sample_cl1();

  int n_cell_types() const { return last + 1; }
  int cell_text(char* text, int i);
  void site_element(char* text, int i, int site) const;
  void set_cell_text(const char* text, int i);
  void set_site_element(const char* name, int i, int site);
  void truncate_cell_types(int n);

  int n_substitutions() const { return static_cast<int>(rules.size()); }
  void set_n_substitutions(int n);
  void set_substitution_text(const char* text, int i);
  void substitution_text(char* text, int i) const;
  void substitution_text_by_name(char* text, int i) const;
  float find_substitution(int cell_type, int site, char* text) const;
  int check_substitutions() const;
  // The effective atomic number of sites 0 and 1 of cell type 0, each species weighted by its own
  // share of the site (codes resolved from slots 23 and 24); -1 without two known elements.
  double effective_z(float slot23, float slot24) const;

  // 0; -1 when the file cannot be opened or ends before what its header announces (the recipe
  // is then unchanged, and the reason is printed).
  int read_file(const char* path);
  // 0; -1 when the file cannot be created or written.
  int write_file(const char* path);

  reticolo lattice;
  const cella& cell(int i) const { return cells[static_cast<size_t>(i)]; }
  const subst_cl& rule(int i) const { return rules[static_cast<size_t>(i)]; }

 private:
  void grow_to(int i);

  int last = 0;
  std::vector<cella> cells;
  std::vector<subst_cl> rules;
};
