// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/image_command_dialogs.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/typed_number.h"
#include "platform/ui/application.h"

namespace image_commands {

namespace {

// Maps field number k (1 to 4) to its caption label; k outside that range indexes past the
// four-entry table, so callers keep to 1 to 4.
ui::Label* label_of(Tquest_form* q, int k) {
  ui::Label* labels[4] = {q->question1, q->question2, q->question3, q->question4};
  return labels[k - 1];
}

// Maps field number k (1 to 4) to its answer edit, in the same order as label_of.
ui::MaskEdit* edit_of(Tquest_form* q, int k) {
  ui::MaskEdit* edits[4] = {q->answer1, q->answer2, q->answer3, q->answer4};
  return edits[k - 1];
}

}  // namespace

// Each call creates a new dialog and stores it in the global quest_form. Given fields fill slots 1
// to 4 in order and are made visible, and any beyond the fourth are ignored.
Tquest_form* make_dialog(std::initializer_list<field> fields, std::initializer_list<check> checks) {
  quest_form = new Tquest_form(&::Application);
  int k = 1;
  for (const field& f : fields) {
    if (k > 4) break;
    if (f.caption != nullptr) label_of(quest_form, k)->SetCaption(f.caption);
    if (f.has_text) edit_of(quest_form, k)->SetText(f.text);
    label_of(quest_form, k)->SetVisible(true);
    edit_of(quest_form, k)->SetVisible(true);
    k++;
  }
  for (const check& c : checks) {
    // The box is shown with its caption first, then given its preset state.
    quest_form->show_check(c.box, c.caption);
    quest_form->checks[c.box]->SetChecked(c.checked);
  }
  return quest_form;
}

bool read_real(Tquest_form* q, int k, double& value, double least, double most) {
  return take_number(edit_of(q, k)->Text(), real_field(label_of(q, k)->Caption(), least, most), value);
}

bool read_int(Tquest_form* q, int k, int& value, double least, double most) {
  return take_number(edit_of(q, k)->Text(), integer_field(label_of(q, k)->Caption(), least, most), value);
}

bool checked(Tquest_form* q, int k) { return q->checks[k]->Checked(); }

std::string format(const char* fmt, double value) {
  char text[64];
  // Output longer than 63 characters is cut, since snprintf always leaves room for the terminator.
  std::snprintf(text, sizeof text, fmt, value);
  return text;
}

std::string format_int(int value) { return std::to_string(value); }

void warn(const std::string& text) { ::Application.message_box(text, "guarda", ui::mbOk); }

}  // namespace image_commands
