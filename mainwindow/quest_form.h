// SPDX-License-Identifier: GPL-3.0-or-later
// The question dialogs that commands fill and run modally: up to four captioned text fields and
// five check boxes (Tquest_form), or two fields with radio groups (Tquest_f2).
#pragma once

#include <functional>

#include "platform/ui/controls.h"

// Ok reads the fields before the dialog closes: `read` is run on Ok, and when it refuses a field
// (it has said why) the dialog stays open with every edit as typed. ask() shows the dialog modally
// with that reader and is true when Ok was pressed and every field was taken.
class question_dialog : public ui::Form {
 public:
  explicit question_dialog(ui::Component* owner);
  bool ask(const std::function<bool()>& read);

 private:
  std::function<bool()> read_on_ok_;
};

class Tquest_form : public question_dialog {
 public:
  explicit Tquest_form(ui::Component* owner);

  // Shows check box i (taken as 0 below 0 and 4 above 4) with the caption.
  void show_check(int i, const std::string& caption);
  // Writes the five check states (0 unchecked, 1 checked, 2 grey) into states[0..4].
  void get_checks(int* states) const;
  // Sets the five check boxes from states[0..4]; the low byte of each is the state, and a low byte
  // that is no state (3 to 255) counts as checked.
  void set_checks(const int* states);

  ui::Label* question1;
  ui::Label* question2;
  ui::Label* question3;
  ui::Label* question4;
  ui::MaskEdit* answer1;
  ui::MaskEdit* answer2;
  ui::MaskEdit* answer3;
  ui::MaskEdit* answer4;
  ui::Button* button_cancel;
  ui::Button* button_ok;
  ui::CheckBox* CheckBox1;
  ui::CheckBox* CheckBox2;
  ui::CheckBox* CheckBox3;
  ui::CheckBox* CheckBox4;
  ui::CheckBox* CheckBox5;
  // CheckBox1..CheckBox5 in order.
  ui::CheckBox* checks[5];

 private:
  // Widens the shown check boxes to their captions, moving later ones right so none overlaps.
  void fit_checks();
};

class Tquest_f2 : public question_dialog {
 public:
  explicit Tquest_f2(ui::Component* owner);

  ui::Label* question1;
  ui::Label* question2;
  ui::MaskEdit* answer1;
  ui::MaskEdit* answer2;
  ui::RadioGroup* sel1;
  ui::RadioGroup* sel2;
  ui::CheckBox* ch1;
  ui::CheckBox* ch2;
  ui::Button* button_cancel;
  ui::Button* button_ok;
};

// The most recent question dialogs; commands build a new one for each question, owned by the
// application object.
extern Tquest_form* quest_form;
extern Tquest_f2* quest_f2;
