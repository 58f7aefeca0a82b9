// SPDX-License-Identifier: GPL-3.0-or-later
// The question dialogs: their controls, defaults and the check-box helpers.
#include "mainwindow/quest_form.h"

#include <algorithm>
#include <cstdio>

#include "platform/gfx/font_engine.h"

Tquest_form* quest_form = nullptr;
Tquest_f2* quest_f2 = nullptr;

namespace {

// A field's label: empty until the caller captions it (a field a command leaves uncaptioned shows
// no text rather than the control's name).
ui::Label* label(ui::Form* form, const char* name, int top) {
  auto* l = ui::make<ui::Label>(form, form, name, 16, top, 250, 17);
  l->SetCaption("");
  return l;
}

ui::MaskEdit* answer(ui::Form* form, const char* name, int top) {
  auto* e = ui::make<ui::MaskEdit>(form, form, name, 280, top - 4, 110, 21);
  e->SetText("0");
  return e;
}

ui::Button* button(ui::Form* form, const char* name, const char* caption, int left, int top, int result) {
  auto* b = ui::make<ui::Button>(form, form, name, left, top, 75, 25);
  b->SetCaption(caption);
  b->SetModalResult(result);
  // Enter answers Ok and Escape answers Cancel.
  b->SetDefault(result == ui::mrOk);
  b->SetCancel(result == ui::mrCancel);
  return b;
}

}  // namespace

question_dialog::question_dialog(ui::Component* owner) : ui::Form(owner) {
  OnCloseQuery = [this](ui::Component*, bool& can_close) {
    if (ModalResult() == ui::mrOk && read_on_ok_ && !read_on_ok_()) can_close = false;
  };
}

bool question_dialog::ask(const std::function<bool()>& read) {
  read_on_ok_ = read;
  struct forget {
    question_dialog* d;
    ~forget() { d->read_on_ok_ = nullptr; }
  } done{this};
  return ShowModal() == ui::mrOk;
}

Tquest_form::Tquest_form(ui::Component* owner) : question_dialog(owner) {
  SetName("quest_form");
  SetCaption("quest_form");
  SetClientWidth(420);
  SetClientHeight(280);
  question1 = label(this, "question1", 16);
  answer1 = answer(this, "answer1", 16);
  question2 = label(this, "question2", 56);
  answer2 = answer(this, "answer2", 56);
  question3 = label(this, "question3", 96);
  answer3 = answer(this, "answer3", 96);
  question4 = label(this, "question4", 136);
  answer4 = answer(this, "answer4", 136);
  question3->Hide();
  answer3->Hide();
  question4->Hide();
  answer4->Hide();
  CheckBox1 = new ui::CheckBox(this);
  CheckBox2 = new ui::CheckBox(this);
  CheckBox3 = new ui::CheckBox(this);
  CheckBox4 = new ui::CheckBox(this);
  CheckBox5 = new ui::CheckBox(this);
  checks[0] = CheckBox1;
  checks[1] = CheckBox2;
  checks[2] = CheckBox3;
  checks[3] = CheckBox4;
  checks[4] = CheckBox5;
  button_cancel = button(this, "button_cancel", "Cancel", 120, 240, ui::mrCancel);
  button_ok = button(this, "button_ok", "Ok", 224, 240, ui::mrOk);
  for (int i = 0; i < 5; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "boxx%d", i);
    checks[i]->SetName(name);
    checks[i]->SetCaption(name);
    checks[i]->SetBounds(40 + 65 * i, 208, 60, 17);
    checks[i]->Hide();
  }
}

void Tquest_form::show_check(int i, const std::string& caption) {
  i = std::clamp(i, 0, 4);
  checks[i]->SetCaption(caption);
  checks[i]->Show();
  fit_checks();
}

// The boxes stand 65 pixels apart, which is too little for captions such as "swap bits": each
// shown box gets the width of its caption, and a box that would overlap the one before moves right
// (the dialog widens when the row needs it).
void Tquest_form::fit_checks() {
  int right_of_previous = 0;
  for (int i = 0; i < 5; ++i) {
    ui::CheckBox* box = checks[i];
    if (!box->Visible()) continue;
    gfx::TFont font;
    font.Name = box->Font().Name;
    font.Size = box->Font().Size;
    int text = 0;
    for (char32_t code : gfx::fonts::decode(box->Caption()))
      if (code >= 0x20) text += gfx::fonts::glyph(font, code).advance;
    const int width = std::max(60, text + 26);  // the tick box and its gap come before the text
    const int left = std::max(40 + 65 * i, right_of_previous + 8);
    box->SetBounds(left, 208, width, 17);
    right_of_previous = left + width;
  }
  if (right_of_previous + 16 > ClientWidth()) SetClientWidth(right_of_previous + 16);
}

void Tquest_form::get_checks(int* states) const {
  if (!states) return;
  for (int i = 0; i < 5; ++i) states[i] = checks[i]->State();
}

void Tquest_form::set_checks(const int* states) {
  if (!states) return;
  for (int i = 0; i < 5; ++i) {
    int s = states[i] & 0xFF;
    checks[i]->SetState(s <= ui::cbGrayed ? s : ui::cbChecked);
  }
}

Tquest_f2::Tquest_f2(ui::Component* owner) : question_dialog(owner) {
  SetName("quest_f2");
  SetCaption("quest_f2");
  SetClientWidth(420);
  SetClientHeight(330);
  question1 = label(this, "question1", 16);
  answer1 = answer(this, "answer1", 16);
  question2 = label(this, "question2", 56);
  answer2 = answer(this, "answer2", 56);
  sel1 = ui::make<ui::RadioGroup>(this, this, "sel1", 16, 90, 190, 150);
  sel1->SetCaption("");
  sel2 = ui::make<ui::RadioGroup>(this, this, "sel2", 214, 90, 190, 150);
  sel2->SetCaption("sel2");
  sel2->Hide();
  ch1 = ui::make<ui::CheckBox>(this, this, "ch1", 16, 250, 180, 17);
  ch1->SetCaption("");
  ch1->Hide();
  ch2 = ui::make<ui::CheckBox>(this, this, "ch2", 214, 250, 180, 17);
  ch2->SetCaption("");
  ch2->Hide();
  button_cancel = button(this, "button_cancel", "Cancel", 120, 290, ui::mrCancel);
  button_ok = button(this, "button_ok", "Ok", 224, 290, ui::mrOk);
}
