// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the image catalogue's command files: the question dialog with fields and check
// boxes, number fields read with a message on bad text, and the selected images in list order.
#pragma once

#include <cfloat>
#include <climits>
#include <string>
#include <utility>
#include <vector>

class immagini;
class Tim_mask;

namespace catalogue {

struct field {
  std::string caption;
  std::string value = "0";
};
struct check {
  int slot;
  std::string caption;
  bool checked;
};

// A new question dialog with the fields (at most four, all shown) and check boxes; on Ok the fields'
// texts replace the values and `states` receives the five check states. false on Cancel.
bool ask(std::vector<field>& fields, const std::vector<check>& checks = {}, int* states = nullptr);

// A field's text read by the typed reader as a number or a whole number from least to most: false
// after a message naming the field by its caption when it is not one.
bool number_of(const field& f, double& value, double least = -FLT_MAX, double most = FLT_MAX);
bool integer_of(const field& f, int& value, double least = INT_MIN, double most = INT_MAX);

// A message with the caption "guarda".
void warn(const std::string& text);

// The archive images of the selected items that still exist, in list order (item i is image i + 1),
// each with its list index.
std::vector<std::pair<int, immagini*>> selected_images(const Tim_mask& window);

}  // namespace catalogue
