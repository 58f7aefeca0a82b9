// SPDX-License-Identifier: GPL-3.0-or-later
// The sweep's relation for commands that open a file: the open dialog is answered with a small
// well-formed fixture of each format the dialog reads (tests/fixtures/open_dialogs), then with each
// variant of the reader table made from it (a row of another width, a token that is not a number,
// a decimal comma, a truncated last line, an empty file, a header only). A command reads the file
// right (what it adds and stores equals the well-formed read) or refuses naming the line, with
// nothing added or changed.
#pragma once

#include <string>
#include <vector>

namespace sweep::open_dialogs {

enum variant { well_formed, other_width, not_a_number, decimal_comma, truncated_last_line, empty_file, header_only };
constexpr int n_variants = 7;
const char* variant_name(int v);

// The fixtures (indices) whose format the dialog reads, from its label as the responder gives it
// ("title" (filter "text|pattern|...")); the "all files" pattern alone takes none.
std::vector<int> fixtures_for(const std::string& dialog);
// The entry of the dialog's filter (from 1) that names the fixture's format.
int filter_index(const std::string& dialog, int fixture);
// The fixture's file name, for the case's name.
const char* fixture_name(int fixture);
// Whether the variant can be made of the fixture (a header-only file needs a header, a decimal
// comma a number with a decimal point).
bool applies(int fixture, int v);
// Writes the fixture in the variant into the current folder, under the fixture's own name, and
// returns its path.
std::string write_variant(int fixture, int v);

// What a run did, as the sweep's child reports it.
struct outcome {
  bool added = false, changed = false, told = false;
  std::vector<std::string> messages;
  std::string digest;  // of what it added and of the stores it changed
};

// The faults of a variant's run against the well-formed run of the same fixture.
std::vector<std::string> faults(int v, const outcome& well, const outcome& got);

}  // namespace sweep::open_dialogs
