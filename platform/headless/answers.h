// SPDX-License-Identifier: GPL-3.0-or-later
// Queuing dialog answers for tests and batch runs of the headless backend:
//   respond_modal("quest_form", [](ui::Form& f) { ... set fields ... }, ui::mrOk);
//   respond_message(ui::mrYes);  respond_open_file("cell.xyz");  respond_cancel_file();
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/form.h"

namespace marvitel::testing {

// The next modal form (named form_name, "" for any) gets `fill` run on it, then the button with
// `result` is pressed (mrNone: fill closes it itself).
void respond_modal(const std::string& form_name, std::function<void(ui::Form&)> fill,
                   int result = ui::mrOk);
// The same for a form of a known class: respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) {...});
// a form of another class is reported as a failure and cancelled.
template <class FormType, class Fill>
void respond_modal(const std::string& form_name, Fill fill, int result = ui::mrOk);
// Reports a failure through the headless responder (the test fails).
void report_failure(const std::string& message);

// The next message box is answered with `result`; when expect_text is not empty the message must
// contain it.
void respond_message(int result = ui::mrOk, const std::string& expect_text = "");
// The next open dialog chooses these files (several need multi-select).
void respond_open_file(const std::string& path);
void respond_open_files(const std::vector<std::string>& paths);
// The next save dialog chooses this file, with filter entry filter_index (1-based) picked when
// it is not 0; a name without an extension gets that entry's extension.
void respond_save_file(const std::string& path, int filter_index = 0);
// The next open or save dialog is cancelled.
void respond_cancel_file();
// The next colour dialog chooses this packed colour, or is cancelled.
void respond_color(int color);
void respond_cancel_color();

// Answers still queued, one line each ("" when all were used).
std::string unused_answers();
void clear_answers();

template <class FormType, class Fill>
void respond_modal(const std::string& form_name, Fill fill, int result) {
  respond_modal(form_name, std::function<void(ui::Form&)>([fill, form_name](ui::Form& form) {
                  if (auto* typed = dynamic_cast<FormType*>(&form))
                    fill(*typed);
                  else {
                    report_failure("modal form '" + form.Name() + "' is not of the class the answer for '" +
                                   form_name + "' expects");
                    form.Close();
                  }
                }),
                result);
}

}  // namespace marvitel::testing
