// SPDX-License-Identifier: GPL-3.0-or-later
// Question dialogs and number fields of the image catalogue's commands.
#include "mainwindow/image_catalogue_support.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "foundation/typed_number.h"
#include "mainwindow/form1.h"
#include "mainwindow/image_catalogue.h"
#include "mainwindow/quest_form.h"
#include "platform/ui/application.h"

namespace catalogue {

// Fills the first four label and edit pairs from the fields and hides the rest, then presets the
// check boxes; each check's slot must lie in 0..4, the size of `initial` and of the caller's
// states array.
bool ask(std::vector<field>& fields, const std::vector<check>& checks, int* states) {
  quest_form = new Tquest_form(&::Application);
  ui::Label* labels[4] = {quest_form->question1, quest_form->question2, quest_form->question3, quest_form->question4};
  ui::MaskEdit* edits[4] = {quest_form->answer1, quest_form->answer2, quest_form->answer3, quest_form->answer4};
  for (size_t k = 0; k < 4; k++) {
    if (k < fields.size()) {
      labels[k]->SetCaption(fields[k].caption);
      edits[k]->SetText(fields[k].value);
      labels[k]->Show();
      edits[k]->Show();
    } else {
      labels[k]->Hide();
      edits[k]->Hide();
    }
  }
  // Check boxes not named in `checks` start unchecked.
  int initial[5] = {};
  for (const check& c : checks) {
    quest_form->show_check(c.slot, c.caption);
    initial[c.slot] = c.checked ? 1 : 0;
  }
  quest_form->set_checks(initial);
  // On Cancel neither the fields nor `states` change.
  if (quest_form->ShowModal() != ui::mrOk) return false;
  // A fifth or later field is never shown and keeps its value.
  for (size_t k = 0; k < fields.size() && k < 4; k++) fields[k].value = edits[k]->Text();
  if (states) quest_form->get_checks(states);
  return true;
}

namespace {
// Cuts leading and trailing spaces and tabs: "  pix x " gives "pix x", and an all-blank text gives
// "".
std::string trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}
}  // namespace

// The trimmed caption names the field in the typed reader's message.
bool number_of(const field& f, double& value, double least, double most) {
  return take_number(f.value, real_field(trimmed(f.caption), least, most), value);
}

bool integer_of(const field& f, int& value, double least, double most) {
  return take_number(f.value, integer_field(trimmed(f.caption), least, most), value);
}

void warn(const std::string& text) { ::Application.message_box(text, "guarda", ui::mbOk); }

std::vector<std::pair<int, immagini*>> selected_images(const Tim_mask& window) {
  std::vector<std::pair<int, immagini*>> out;
  gestore& archive = Form1->archive;
  // Item i is archive image i + 1; an item whose image no longer exists is dropped, so the result
  // can be shorter than the selection.
  for (int item : window.selected_items())
    if (item + 1 < archive.count()) {
      archive.note_read(item + 1, 1);
      out.emplace_back(item, &archive.get_image(item + 1));
    }
  return out;
}

}  // namespace catalogue
