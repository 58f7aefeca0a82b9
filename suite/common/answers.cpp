// SPDX-License-Identifier: GPL-3.0-or-later
// Answer reader, exits, run seed and whole-file results of the suite's programs.
#include "suite/common/answers.h"

#include "foundation/text_lines.h"
#include "foundation/text_utils.h"

#include <sys/resource.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <new>

#include "image/axis_units.h"
#include "image/immagini.h"
#include "image/tiff_layer.h"
#include "platform/headless/headless_backend.h"

namespace suite {

void fail(int code, const std::string& reason) { throw exit_error{code, reason}; }

answers::answers(std::string program, const std::string& text)
    : program_(std::move(program)), lines_(split_lines(text)) {
  while (!lines_.empty() && lines_.back().find_first_not_of(" \t") == std::string::npos) lines_.pop_back();
}

answers answers::from_stdin(const std::string& program) {
  std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  return answers(program, text);
}

const std::string& answers::peek() const {
  static const std::string none;
  return at_end() ? none : lines_[next_];
}

void answers::error(const char* what, const std::string& got) const {
  std::string shown = got.size() > 60 ? got.substr(0, 60) + "..." : got;
  fail(bad_answer, "line " + std::to_string(line_number()) + ": expected " + what + ", got '" + shown + "'");
}

void answers::error_last(const char* what, const std::string& got) const {
  std::string shown = got.size() > 60 ? got.substr(0, 60) + "..." : got;
  fail(bad_answer, "line " + std::to_string(line_number() - 1) + ": expected " + what + ", got '" + shown + "'");
}

std::string answers::line(const char* what) {
  if (at_end()) error(what, "end of input");
  return lines_[next_++];
}

std::vector<double> answers::numbers(int count, const char* what, bool whole) {
  if (at_end()) error(what, "end of input");
  std::vector<double> v;
  if (!parse_numbers(lines_[next_], v, whole) || static_cast<int>(v.size()) != count) error(what, lines_[next_]);
  next_++;
  return v;
}

bool answers::yes_no(const char* what) {
  if (at_end()) error(what, "end of input");
  const std::string& l = lines_[next_];
  const size_t a = l.find_first_not_of(" \t"), b = l.find_last_not_of(" \t");
  const std::string t = a == std::string::npos ? std::string() : l.substr(a, b - a + 1);
  if (t != "y" && t != "n") error(what, l);
  next_++;
  return t == "y";
}

bool parse_numbers(const std::string& text, std::vector<double>& out, bool whole) {
  out.clear();
  // A NUL inside the line would end the text early ("0.\0" + "5" read as 0).
  if (text.find('\0') != std::string::npos) return false;
  const char* s = text.c_str();
  for (;;) {
    while (*s == ' ' || *s == '\t') s++;
    if (*s == '\0') return true;
    // Plain decimals only: hexadecimal ("0x10"), "nan", "inf" and values beyond the double range
    // are no answer, and a field must end at a blank ("5abc", "1.5.2").
    const char* end = s;
    while (*end != '\0' && *end != ' ' && *end != '\t') end++;
    double v = 0;
    if (!read_number_token(std::string(s, end), v)) return false;
    for (const char* c = s; whole && c < end; c++)
      if (!((*c >= '0' && *c <= '9') || *c == '-' || *c == '+')) return false;
    out.push_back(v);
    s = end;
  }
}

int run_main(const std::string& program, int (*body)(int, char**), int argc, char** argv) {
  // Each line reaches the console when it is printed, also when the console is a pipe or a file
  // (the workbench's window shows the progress of a run as it goes).
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // An address-space limit set on the workbench's command for its own work is inherited here: the
  // program's memory is its own, so it takes what the hard limit allows (the numerical library
  // waits for memory a soft limit will never give, rather than failing).
  rlimit as{};
  if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur < as.rlim_max) {
    as.rlim_cur = as.rlim_max;
    setrlimit(RLIMIT_AS, &as);
  }
  headless::install(false);
  try {
    return body(argc, argv);
  } catch (const exit_error& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", program.c_str(), e.reason.c_str());
    return e.code;
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: out of memory\n", program.c_str());
    return not_written;
  }
}

unsigned run_seed() {
  static bool made = false;
  static unsigned seed = 0;
  if (!made) {
    const char* s = std::getenv("MARVITEL_SUITE_SEED");
    double v = -1;
    const bool given = s != nullptr && read_number_token(s, v) && v >= 0 && v <= 4294967295.0 && v == std::floor(v);
    seed = given ? static_cast<unsigned>(v) : static_cast<unsigned>(std::time(nullptr));
    std::printf("run seed %u\n", seed);
    made = true;
  }
  return seed;
}

void write_t32_result(immagini& image, const std::string& name) {
  const std::string part = name + ".part";
  // As immagini::write_t32, but with the writer's status: a result that was not written fails the run.
  float* params = image.params;
  if (params[1] == 0.0f) params[1] = image.window_high;
  if (params[2] == 0.0f) params[2] = image.window_high;
  if (params[3] == 0.0f) params[3] = image.window_low;
  if (params[4] == 0.0f) params[4] = image.window_low;
  if (std::fabs(params[1] - params[3]) < 1e-20) params[1] = params[3] + 1.0f;
  if (std::fabs(params[2] - params[4]) < 1e-20) params[2] = params[4] + 1.0f;
  if (params[7] == 0.0f) params[7] = 1.9f;
  if (params[8] == 0.0f) params[8] = 1.0f;
  params[14] = static_cast<float>(image.size_x / image.nx);
  params[15] = static_cast<float>(image.size_y / image.ny);
  // The units of the axes, in the header slots the reader takes them from (a far field in 1/A).
  const int code_x = axis_units::code_of(image.unit_x), code_y = axis_units::code_of(image.unit_y);
  params[57] = static_cast<float>(code_x < 0 ? 0 : code_x);
  params[58] = static_cast<float>(code_y < 0 ? 0 : code_y);
  params[60] = static_cast<float>(image.roi().left);
  params[61] = static_cast<float>(image.roi().right);
  params[62] = static_cast<float>(image.roi().top);
  params[63] = static_cast<float>(image.roi().bottom);
  std::vector<float*> stacked(static_cast<size_t>(image.nx) * static_cast<size_t>(image.type));
  for (int i = 0; i < image.nx; i++) {
    stacked[static_cast<size_t>(i)] = image.re[i];
    if (image.type == 2) stacked[static_cast<size_t>(image.nx + i)] = image.im[i];
  }
  if (tcreateFloatPixFile(part.c_str(), stacked.data(), image.nx * image.type, image.ny, image.type, params) != 1) {
    std::remove(part.c_str());
    fail(not_written, name + " not written");
  }
  std::error_code ec;
  std::filesystem::rename(part, name, ec);
  if (ec) fail(not_written, name + " not written: " + ec.message());
}

void write_text_result(const std::string& text, const std::string& name) {
  result_writer w(name);
  w.put(text.data(), text.size());
  w.finish();
}

bool read_whole_file(const std::string& name, std::string& text) {
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (f == nullptr) return false;
  text.clear();
  // One read of the known length; a file that grows meanwhile is read on to its end.
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    if (size > 0) text.reserve(static_cast<size_t>(size));
    std::rewind(f);
  }
  char block[65536];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) text.append(block, n);
  const bool good = std::ferror(f) == 0;
  std::fclose(f);
  return good;
}

result_writer::result_writer(const std::string& name) : name_(name), part_(name + ".part") {
  file_ = std::fopen(part_.c_str(), "wb");
  if (file_ == nullptr) fail(not_written, name_ + " not written");
}

result_writer::~result_writer() {
  if (file_ == nullptr) return;
  std::fclose(file_);
  std::remove(part_.c_str());
}

void result_writer::give_up() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  std::remove(part_.c_str());
  fail(not_written, name_ + " not written");
}

void result_writer::put(const void* data, size_t bytes) {
  if (file_ == nullptr) return;
  if (bytes > 0 && std::fwrite(data, 1, bytes, file_) != bytes) give_up();
}

void result_writer::finish() {
  if (file_ == nullptr) return;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!closed) give_up();
  std::error_code ec;
  std::filesystem::rename(part_, name_, ec);
  if (ec) fail(not_written, name_ + " not written: " + ec.message());
}

bool power_of_two(long n) { return n >= 2 && (n & (n - 1)) == 0; }

int count_argument(int argc, char** argv, const std::string& what, double most) {
  if (argc < 2) fail(bad_answer, "expected " + what + " as the first argument");
  std::vector<double> v;
  if (!parse_numbers(argv[1], v) || v.size() != 1 || !(v[0] >= 1) || v[0] > most || v[0] != std::floor(v[0]))
    fail(bad_answer, "expected " + what + " (a whole number from 1), got '" + std::string(argv[1]) + "'");
  return static_cast<int>(v[0]);
}

unsigned mix(unsigned x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}

}  // namespace suite
