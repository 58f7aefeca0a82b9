// SPDX-License-Identifier: GPL-3.0-or-later
// The complex relation of the command sweep: a command that reads a complex operand is run on the
// real operands, on the same operands made complex with an imaginary plane of zeros, and on the
// complex operands with their imaginary plane. With the plane at zero it gives what the real run
// gives; with the plane set it gives something else, or refuses complex input saying which plane it
// reads. A result that rearranges its operand keeps both planes.
#pragma once

#include <string>
#include <vector>

class TForm1;

namespace sweep {
struct row;
}

namespace sweep::complex_relation {

// Watches one run in the child: built before the command, `save` after it writes what the run
// left (images of both lists, curves, the console it printed, its messages) to `file`.
class results_watch {
 public:
  explicit results_watch(TForm1& f);
  void save(TForm1& f, bool added, bool told, const std::vector<std::string>& messages, const std::string& file) const;

 private:
  int images_[2], curves_;
  long console_at_;
  std::vector<std::string> before_[2];  // the images there before the run, as bytes
};

// Sets the imaginary plane of every complex operand (arg1, arg2, arg3) to zero.
void zero_imaginary_planes(TForm1& f);

// A file name of the parent's for one run's results (`tag`: "real", "zero", "plane").
std::string results_file(const std::string& tag);

// Whether the standard run's record shows the command reading an image operand.
bool reads_image_operand(const std::vector<std::string>& record_lines);

// The relation's faults from the three runs' files (which it then removes). `row` gives the kind
// of what the command adds.
std::vector<std::string> faults(const row& r, const std::string& real, const std::string& zero, const std::string& plane);

// A fault of the row that this relation sees and that is not mended yet (nullptr: none).
const char* known_fault(const std::string& path);

}  // namespace sweep::complex_relation
