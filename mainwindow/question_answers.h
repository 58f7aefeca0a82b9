// SPDX-License-Identifier: GPL-3.0-or-later
// The answers of a question dialog after Ok: each field's caption and text, read by the typed
// reader as a real or a whole number within the range the command can use.
#pragma once

#include <string>

#include "foundation/typed_number.h"

class question_answers {
 public:
  // Field k (0-based) read as a real (a float in single precision) or a whole number from least to
  // most; false after a message naming the field by its caption.
  bool real(int k, double least, double most, double& v) const {
    return take_number(texts_[k], real_field(label(k), least, most), v);
  }
  bool real(int k, double least, double most, float& v) const {
    return take_number(texts_[k], float_field(label(k), least, most), v);
  }
  bool whole(int k, double least, double most, int& v) const {
    return take_number(texts_[k], integer_field(label(k), least, most), v);
  }
  bool whole(int k, double least, double most, long& v) const {
    return take_number(texts_[k], integer_field(label(k), least, most), v);
  }

 protected:
  // The caption without the blanks around it, as the message names the field.
  std::string label(int k) const {
    const std::string& c = captions_[k];
    const auto a = c.find_first_not_of(' '), b = c.find_last_not_of(' ');
    return a == std::string::npos ? c : c.substr(a, b - a + 1);
  }

  std::string captions_[4];
  std::string texts_[4];
};
