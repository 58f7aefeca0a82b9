// SPDX-License-Identifier: GPL-3.0-or-later
// File names: the ending that picks a reader or writer (compared without regard to case), and
// numbered names, where a run of a marker character (img###.tif) stands for a number.
#pragma once

#include <cstddef>
#include <string>

// The ending of a file name that picks its reader or writer, in lower case: its last four
// characters ("" for a shorter name), except that ".tiff" counts as ".tif" and ".jpeg" as ".jpg".
// "RT.BMP" and "rt.bmp" both give ".bmp".
std::string file_ending(const std::string& name);
// Whether a file ending (as file_ending gives it) is the one wanted, compared without regard to
// case: the one comparison of endings that picks a reader or writer.
bool ending_is(const std::string& ending, const char* wanted);
// True when name ends with ending, compared without regard to case ("UP.AT" ends with ".at").
bool ends_with_nocase(const std::string& name, const std::string& ending);

// At each position 0 .. min(len a, len b) - 2 where a and b differ, a's character becomes
// mark. Returns the number of positions compared.
int mark_differences(char* a, const char* b, char mark);
// Reads, as a decimal number, the characters of name at the positions where pattern holds
// mark (positions past the end of name are ignored).
long number_from_marked(const char* pattern, const char* name, char mark);

// Every run of mark becomes the plain decimal digits of n (img###.tif, 7 -> img7.tif).
std::string replace_run_by_number(const std::string& text, long n, char mark);
// In place in a buffer of capacity bytes (the result is cut to fit). Returns the new length
// when the text ends with another character, the old length when it ends with a run.
int replace_run_by_number(char* text, std::size_t capacity, long n, char mark);
template <std::size_t N>
int replace_run_by_number(char (&text)[N], long n, char mark) {
  return replace_run_by_number(text, N, n, mark);
}

// Every run of k markers becomes n written with k digits, zero padded (img###.tif, 7 ->
// img007.tif); a number with more digits than the run is written in full.
std::string fill_number_pattern(const std::string& text, long n, char mark);
// In place in a buffer of capacity bytes (the result is cut to fit).
void fill_number_pattern(char* text, std::size_t capacity, long n, char mark);
template <std::size_t N>
void fill_number_pattern(char (&text)[N], long n, char mark) {
  fill_number_pattern(text, N, n, mark);
}
