// SPDX-License-Identifier: GPL-3.0-or-later
// The simulation parameter table: labels, defaults, text conversion and the ".par" and loop-log files.
// File errors are shown through the application's message box; a failed load changes nothing.
#include "foundation/access_record.h"
#include "foundation/text_lines.h"
#include "foundation/text_utils.h"
#include "simulation/param_cl.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ui/application.h"

namespace {

struct slot_default {
  int slot;
  const char* label;  // exactly 12 characters
  float value;
};

// Labelled slots with their defaults (0 where the setting has none).
constexpr slot_default kLabelled[] = {
    {0, "temperature ", 300.f},  {1, "defocus     ", 400.f},  {2, "thickness   ", 10.f},
    {3, "N TDS run   ", 1.f},    {4, "detect inner", 84.f},   {5, "detect outer", 220.f},
    {6, "aperture ext", 11.9f},  {7, "lattice cons", 5.653f}, {8, "beam  Cs    ", 0.5f},
    {9, "drift x     ", 0.f},    {10, "drift y     ", 0.f},   {11, "aperture int", 0.f},
    {12, "tilt samp x ", 0.f},   {13, "tilt samp y ", 0.f},   {14, "2f astig val", 0.f},
    {15, "2f astig ang", 0.f},   {16, "3f astig val", 0.f},   {17, "3f astig ang", 0.f},
    {18, "acc. volt.  ", 200.f}, {19, "obj  df     ", 0.f},   {20, "obj spr  df ", 0.f},
    {21, "method      ", 0.f},   {22, "obj aperture", 18.f},  {23, "sample1 par1", 0.f},
    {24, "sample1 par2", 0.f},   {26, "waller par1 ", 0.f},   {27, "coma Amp    ", 0.f},
    {28, "coma ang    ", 0.f},   {29, "TEMprobe typ", 1.f},   {30, "tilt probe x", 0.f},
    {31, "tilt probe y", 0.f},   {32, "o.ap shift x", 0.f},   {33, "o.ap shift y", 0.f},
    {35, "N config    ", 5.f},   {39, "C5          ", 50.f},  {40, "random seq  ", 2.f},
    {41, "seq memory  ", 52.f},  {50, "rep.cell x  ", 8.f},   {51, "rep.cell y  ", 4.f},
    {52, "probe real x", 4.f},   {53, "probe real y", 5.653f}, {54, "probe pix  x", 512.f},
    {55, "probe pix  y", 512.f}, {56, "pot pix  x  ", 1024.f}, {60, "save wavefun", 1.f},
    {61, "step of plot", 2.f},   {62, "save I(r)-th", 0.f},   {63, "save at x   ", 0.f},
    {64, "save at y   ", 0.f},   {65, "save ADF-th ", 0.f},   {68, "source size ", 0.f},
    {70, "star aber.  ", 0.f},   {71, "star ab. ang", 0.f},   {72, "4f astig    ", 0.f},
    {73, "4f astig tet", 0.f},   {74, "4th coma    ", 0.f},   {75, "4th coma tet", 0.f},
    {76, "3lobe ab    ", 0.f},   {77, "3lobe ab tet", 0.f},   {78, "5f astig    ", 0.f},
    {79, "5f astig tet", 0.f},   {80, "5th 2f astig", 0.f},   {81, "5th 2f tet  ", 0.f},
    {82, "5th 4f astig", 0.f},   {83, "5th 4f tet  ", 0.f},   {84, "6f astig    ", 0.f},
    {85, "6f astig tet", 0.f},   {105, "q -charge   ", 0.f},  {125, "scan x0     ", 0.f},
    {126, "scan xf     ", 0.f},  {127, "scan y0     ", 0.f},  {128, "scan yf     ", 5.653f},
    {129, "scan nx     ", 32.f}, {130, "scan ny     ", 32.f}, {131, "1d 2d var   ", 0.f},
    {132, "TDS var     ", 1.f},  {133, "...         ", 1.f},  {135, "sample type ", 0.f},
    {136, "autosize sc ", 0.f},  {150, "N det       ", 1.f},
};

// Detector settings without a label.
constexpr struct {
  int slot;
  float value;
} kUnlabelled[] = {{151, 0.f}, {152, 5.f}, {153, 10.f}, {154, 50.f}, {155, 20.f}, {156, 110.f}};

bool valid_slot(int slot) { return slot >= 0 && slot < Param_cl::n_slots; }

// True when text at p starts with word (letters compared without case).
bool starts_with_word(const char* p, const char* word) {
  for (; *word; ++p, ++word)
    if (std::tolower(static_cast<unsigned char>(*p)) != *word) return false;
  return true;
}

// A parameter file line holds at most this many characters that matter; the rest is skipped.
// The value as "%.6e" (scientific) or "%f" (fixed) print it in the C locale, whatever the
// program's locale, so that files read back everywhere.
const char* format_number(char (&buffer)[64], float value, std::chars_format format, int precision = 6) {
  const auto result = std::to_chars(buffer, buffer + sizeof buffer - 1, static_cast<double>(value), format, precision);
  *result.ptr = '\0';
  return buffer;
}

void show_message(const std::string& text) { Application.message_box(text, "guarda", ui::mbOk); }

}  // namespace

// The number at the start of text (as param_text_to_number reads it); end is set after it.
static double scan_param_number(const char* text, bool* found, const char** end) {
  if (found) *found = false;
  if (end) *end = text;
  if (text == nullptr) return 0.0;
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  const char* unsigned_start = p;
  if (starts_with_word(p, "inf") || starts_with_word(p, "nan")) {
    // What "%e" writes for a value that is not finite reads back as that value.
    if (found) *found = true;
    if (end) *end = p + 3;
    const double v = starts_with_word(p, "inf") ? HUGE_VAL : std::nan("");
    return negative ? -v : v;
  }
  const char* digits = p;
  while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
  int n_int = static_cast<int>(p - digits), n_frac = 0;
  if (*p == '.') {
    const char* frac = ++p;
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    n_frac = static_cast<int>(p - frac);
  }
  if (n_int + n_frac == 0) return 0.0;
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (std::isdigit(static_cast<unsigned char>(*q))) {
      while (std::isdigit(static_cast<unsigned char>(*q))) ++q;
      p = q;
    }
  }
  // Convert exactly the decimal prefix, independently of the C locale's decimal separator.
  if (found) *found = true;
  if (end) *end = p;
  double v = 0.0;
  const auto result = std::from_chars(unsigned_start, p, v, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    const char* e = std::find_if(unsigned_start, p, [](char c) { return c == 'e' || c == 'E'; });
    v = (e + 1 < p && e[1] == '-') ? 0.0 : HUGE_VAL;  // underflow or overflow
  }
  return negative ? -v : v;
}

double param_text_to_number(const char* text, bool* found) { return scan_param_number(text, found, nullptr); }

Param_cl::Param_cl() {
  for (int i = 0; i < n_slots; i++) {
    std::memset(label_[i], 0, sizeof label_[i]);
    if (i < n_labelled) std::memcpy(label_[i], "############", label_length);
    value_[i] = 0.f;
  }
  for (const auto& d : kLabelled) {
    std::memcpy(label_[d.slot], d.label, label_length);
    value_[d.slot] = d.value;
  }
  for (const auto& d : kUnlabelled) value_[d.slot] = d.value;
}

float Param_cl::get(int slot) const {
  access_record::slot_read(slot);
  return valid_slot(slot) ? value_[slot] : 0.f;
}

void Param_cl::set(int slot, float value) {
  access_record::slot_written(slot);
  if (valid_slot(slot)) value_[slot] = value;
}

void Param_cl::set_text(int slot, const char* text) { set(slot, static_cast<float>(param_text_to_number(text))); }

void Param_cl::get_label(int slot, char* buffer) const {
  if (!valid_slot(slot)) {
    buffer[0] = '\0';
    return;
  }
  std::memcpy(buffer, label_[slot], label_length);
  buffer[label_length] = '\0';
}

void Param_cl::copy_values(const Param_cl& source) {
  for (int i = 0; i < n_file_slots; i++) value_[i] = source.value_[i];
}

int Param_cl::save_file(const char* path) const {
  std::FILE* f = std::fopen(path, "w");
  if (f == nullptr) {
    show_message(std::string("cannot write parameter file ") + path + ": " + std::strerror(errno));
    return -1;
  }
  // Nine significant digits bring every single-precision value back exactly on loading.
  char number[64];
  // Slots 0 to 149, what a load takes back (the detector set-up of slots 150 and above lives only
  // in the table); a slot without a label gets the unnamed slots' twelve number signs, so that
  // every value stands at the 14th character.
  for (int i = 0; i < n_file_slots; i++)
    std::fprintf(f, "%s %10s\n", i < n_labelled ? label_[i] : "############",
                 format_number(number, value_[i], std::chars_format::scientific, 8));
  std::fprintf(f, "\n");
  bool failed = std::ferror(f) != 0;
  if (std::fclose(f) != 0) failed = true;
  if (failed) {
    show_message(std::string("error writing parameter file ") + path);
    return -1;
  }
  return 0;
}

int Param_cl::append_file(const char* path, int count) const {
  if (count < 0) count = 0;
  if (count > n_slots) count = n_slots;
  std::FILE* f = std::fopen(path, "a");
  if (f == nullptr) {
    show_message(std::string("cannot append to ") + path + ": " + std::strerror(errno));
    return -1;
  }
  char number[64];
  for (int i = 0; i < count; i++)
    std::fprintf(f, "%s %s\n", label_[i], format_number(number, value_[i], std::chars_format::fixed));
  std::fprintf(f, "\n");
  bool failed = std::ferror(f) != 0;
  if (std::fclose(f) != 0) failed = true;
  if (failed) {
    show_message(std::string("error writing ") + path);
    return -1;
  }
  return 0;
}

namespace {
// True when the file's last byte is a line feed.
bool ends_with_line_feed(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  int last = EOF;
  if (std::fseek(f, -1, SEEK_END) == 0) last = std::fgetc(f);
  std::fclose(f);
  return last == '\n';
}
}  // namespace

int Param_cl::load_file(const char* path) {
  std::vector<std::string> lines;
  if (!read_text_lines(path, lines)) {
    show_message(std::string("cannot open parameter file ") + path + ": " + std::strerror(errno));
    return -1;
  }
  // The values go into a scratch copy first, so a bad file leaves the table untouched. Lines are
  // slots by position from slot 0, up to slot 149 (the detector slots 150 and above keep theirs,
  // whatever the file holds further down); the end of the file or the first empty line ends the
  // values (a loop-log block of slots 0 .. 64), and the slots past it keep theirs.
  float read[n_file_slots];
  int count = 0;
  std::string problem;
  for (int i = 0; i < n_file_slots && problem.empty(); i++) {
    if (static_cast<size_t>(i) >= lines.size()) break;
    const std::string& line = lines[static_cast<size_t>(i)];
    const bool nul = line.find('\0') != std::string::npos;
    if (!nul && line.find_first_not_of(" \t") == std::string::npos) break;
    // The value stands behind the 12-character label and its blank; the label is not compared.
    // The whole rest of the line is one number: "5abc", "7e", "0x10" or "2.5 3" is none.
    const char* value_text_start = line.size() > static_cast<size_t>(label_length + 1) ? line.c_str() + label_length + 1 : "";
    if (starts_with_decimal_comma(value_text_start)) {
      problem = "decimal comma in line " + std::to_string(i + 1) + " of parameter file " + std::string(path) +
                " (numbers need a decimal point): parameters unchanged";
      break;
    }
    // A NUL cuts the value short; "nan", "inf" and values beyond the single-precision range are
    // no parameter either.
    bool found = false;
    const char* end = nullptr;
    const double v = scan_param_number(value_text_start, &found, &end);
    const bool whole = found && end[std::strspn(end, " \t")] == '\0';
    if (nul || !whole || !std::isfinite(static_cast<float>(v))) {
      problem = "no number in line " + std::to_string(i + 1) + " of parameter file " + std::string(path) +
                ": parameters unchanged";
      break;
    }
    read[i] = static_cast<float>(v);
    count = i + 1;
  }
  if (problem.empty() && count == 0)
    problem = "parameter file " + std::string(path) + " holds no parameter line: parameters unchanged";
  // A last value line without its line feed may be a number cut short ("2.000" of "2.00000000e+02"):
  // the file was not written whole.
  if (problem.empty() && static_cast<size_t>(count) == lines.size() && !ends_with_line_feed(path))
    problem = "line " + std::to_string(count) + " of parameter file " + std::string(path) +
              " ends the file without its line feed (a file cut short?): parameters unchanged";
  if (!problem.empty()) {
    show_message(problem);
    return -1;
  }
  for (int i = 0; i < count; i++) value_[i] = read[i];
  if (count < n_file_slots)
    std::printf("parameter file %s sets slots 0 to %d; the others keep their values\n", path, count - 1);
  return 0;
}
