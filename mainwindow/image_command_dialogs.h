// SPDX-License-Identifier: GPL-3.0-or-later
// The question dialogs of the transform, edit, multi-image and focus commands: a new Tquest_form
// with captioned fields and check boxes, and the reading of its fields as numbers. A field that is
// not a number ends the command with a message instead of being read as 0.
#pragma once

#include <cfloat>
#include <climits>
#include <initializer_list>
#include <string>

#include "mainwindow/quest_form.h"

namespace image_commands {

// One field: its caption (null keeps the dialog's own) and default text (null keeps "0").
struct field {
  const char* caption = nullptr;
  std::string text = {};
  bool has_text = false;
  field(const char* c) : caption(c) {}  // NOLINT: a caption alone
  field(const char* c, std::string t) : caption(c), text(std::move(t)), has_text(true) {}
};

// One check box: its number (0 to 4), caption and preset state.
struct check {
  int box;
  const char* caption;
  bool checked = false;
};

// Makes the dialog the current quest_form; fields 3 and 4 are shown when given.
Tquest_form* make_dialog(std::initializer_list<field> fields, std::initializer_list<check> checks = {});

// Field k (1 to 4) read by the typed reader as a real number, or as a whole number, from least to
// most; false after a message naming the field by its caption.
bool read_real(Tquest_form* q, int k, double& value, double least = -FLT_MAX, double most = FLT_MAX);
bool read_int(Tquest_form* q, int k, int& value, double least = INT_MIN, double most = INT_MAX);

// Check box k (0 to 4) is checked.
bool checked(Tquest_form* q, int k);

// Formats a value with a printf format into a string.
std::string format(const char* fmt, double value);
std::string format_int(int value);

// Shows a message with the caption "guarda".
void warn(const std::string& text);

}  // namespace image_commands
