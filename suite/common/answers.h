// SPDX-License-Identifier: GPL-3.0-or-later
// What every program of the suite shares: the answer reader (standard input read whole, lines
// told apart by look-ahead), exits with a status and a one-line reason, the run seed, and results
// written whole under a temporary name and then renamed, so that a failed run leaves none.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

class immagini;

namespace suite {

// Exit statuses: 1 bad answers or arguments, 2 an input file missing, unreadable or inconsistent,
// 3 a valid request not supported, 4 a result not written or memory exhausted.
enum status : int { ok = 0, bad_answer = 1, bad_input = 2, unsupported = 3, not_written = 4 };

// Thrown to end the program with a status; the reason goes to standard error as one line.
struct exit_error {
  int code;
  std::string reason;
};
[[noreturn]] void fail(int code, const std::string& reason);

class answers {
 public:
  // Lines of the text as the one line reader splits them ("\n", "\r\n" or "\r" ends, a leading
  // byte-order mark dropped); trailing empty lines are ignored.
  answers(std::string program, const std::string& text);
  // Reads standard input whole.
  static answers from_stdin(const std::string& program);

  bool at_end() const { return next_ >= lines_.size(); }
  // The next line without taking it; "" at the end.
  const std::string& peek() const;
  int line_number() const { return static_cast<int>(next_) + 1; }
  // The next line; exit 1 ("expected WHAT, got ...") at the end.
  std::string line(const char* what);
  // The next line as exactly `count` numbers (integers when whole is set: no decimal point).
  std::vector<double> numbers(int count, const char* what, bool whole = false);
  // The next line as "y" or "n".
  bool yes_no(const char* what);
  // Exit 1 naming the current line.
  [[noreturn]] void error(const char* what, const std::string& got) const;
  // Exit 1 naming the line taken last (for a line that was read and then found wrong).
  [[noreturn]] void error_last(const char* what, const std::string& got) const;

  const std::string& program() const { return program_; }

 private:
  std::string program_;
  std::vector<std::string> lines_;
  size_t next_ = 0;
};

// The numbers of a text: all its fields must be finite numbers in the C locale ("nan", "inf" and
// values beyond the double range are refused, as is a text holding a NUL); false otherwise.
bool parse_numbers(const std::string& text, std::vector<double>& out, bool whole = false);

// Runs body with the headless backend installed (dialogs are printed and cancelled); an
// exit_error ends the program with its status after printing "NAME: reason" on standard error.
int run_main(const std::string& program, int (*body)(int argc, char** argv), int argc, char** argv);

// The run seed: MARVITEL_SUITE_SEED when set, else the clock; printed once.
unsigned run_seed();

// Writes the image as a T32 file under name + ".part", then renames it; exit 4 on failure.
void write_t32_result(immagini& image, const std::string& name);
// Writes text whole under name + ".part", then renames it; exit 4 on failure.
void write_text_result(const std::string& text, const std::string& name);

// The whole file in text; false when it cannot be opened or read.
bool read_whole_file(const std::string& name, std::string& text);

// A result written piece by piece under name + ".part" and renamed to name by finish(); exit 4
// on a failure, the part file removed. For results too large to assemble in memory first.
class result_writer {
 public:
  explicit result_writer(const std::string& name);
  ~result_writer();
  result_writer(const result_writer&) = delete;
  result_writer& operator=(const result_writer&) = delete;
  void put(const void* data, size_t bytes);
  void finish();

 private:
  void give_up();
  std::string name_, part_;
  std::FILE* file_ = nullptr;
};

// True when n is a power of two of at least 2.
bool power_of_two(long n);

// A whole count from 1 to `most` given as the first argument ("4", "  4", "4.", "4.0"); exit 1
// naming `what` otherwise.
int count_argument(int argc, char** argv, const std::string& what, double most = 100000);

// A 32-bit mixing function: neighbouring inputs give unrelated outputs (seeds of draws).
unsigned mix(unsigned x);

}  // namespace suite
