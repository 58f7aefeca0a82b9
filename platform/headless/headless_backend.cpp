// SPDX-License-Identifier: GPL-3.0-or-later
// The headless backend: dialogs answered from the responder's queue, messages printed.
#include "platform/headless/headless_backend.h"

#include <cstdio>
#include <filesystem>

#include "platform/os/process.h"
#include "platform/ui/buttons.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/form.h"

namespace headless {

namespace {

// The button a message box gives when nobody answers it: the one that does nothing.
int default_answer(int buttons) {
  // An unlisted button set falls back to mrOk.
  switch (buttons) {
    case ui::mbOkCancel:
    case ui::mbYesNoCancel: return ui::mrCancel;
    case ui::mbYesNo: return ui::mrNo;
    default: return ui::mrOk;
  }
}

// An unknown button set accepts any result.
bool answer_fits(int result, int buttons) {
  switch (buttons) {
    case ui::mbOk: return result == ui::mrOk;
    case ui::mbOkCancel: return result == ui::mrOk || result == ui::mrCancel;
    case ui::mbYesNo: return result == ui::mrYes || result == ui::mrNo;
    case ui::mbYesNoCancel: return result == ui::mrYes || result == ui::mrNo || result == ui::mrCancel;
    default: return true;
  }
}

// Searches owned components depth first and returns the first Button with that modal result that
// accepts input. The recursion reaches buttons nested inside panels.
ui::Button* find_button(ui::Component& c, int result) {
  for (int i = 0; i < c.ComponentCount(); ++i) {
    ui::Component* sub = c.Components(i);
    if (auto* b = dynamic_cast<ui::Button*>(sub); b && b->ModalResult() == result && b->accepts_input())
      return b;
    if (ui::Button* b = find_button(*sub, result)) return b;
  }
  return nullptr;
}

std::string form_label(const ui::Form& form) {
  return "'" + form.Name() + "' (caption \"" + form.Caption() + "\")";
}

// Set by install(); read by responder() and messages_shown().
HeadlessBackend* installed = nullptr;

std::function<void()>& turn_watcher() {
  // A function-local static, built on first use.
  static std::function<void()> watcher;
  return watcher;
}

}  // namespace

bool press(ui::Form& form, int modal_result) {
  // Clicking runs the button's own handler, just as a user's click would.
  if (ui::Button* b = find_button(form, modal_result)) {
    b->user_click();
    return true;
  }
  form.SetModalResult(modal_result);
  return false;
}

int HeadlessBackend::message_box(const std::string& text, const std::string& caption, int buttons) {
  // Every box is counted before it is answered, so run_modal can tell that a form explained why it
  // stayed open.
  messages_shown_++;
  std::printf("[%s] %s\n", caption.c_str(), text.c_str());
  std::fflush(stdout);
  std::string dialog = "[" + caption + "] \"" + text + "\"";
  auto answer = responder_.take(Answer::Message, dialog);
  // A missing answer, a text mismatch or a result that is not one of the box's buttons all return
  // the harmless default.
  if (!answer) return default_answer(buttons);
  if (!answer->expect_text.empty() && text.find(answer->expect_text) == std::string::npos) {
    responder_.fail("message box " + dialog + " does not contain \"" + answer->expect_text + "\"");
    return default_answer(buttons);
  }
  if (!answer_fits(answer->result, buttons)) {
    responder_.fail("answer " + std::to_string(answer->result) + " is not a button of message box " + dialog);
    return default_answer(buttons);
  }
  return answer->result;
}

void HeadlessBackend::process_messages() {
  // A watcher that runs a command may turn the loop again: it is not called inside itself.
  static bool turning = false;
  // The turning flag blocks re-entry. The watcher is copied before the call, so it may replace or
  // clear itself through set_turn_watcher without destroying the running function.
  if (turning || !turn_watcher()) return;
  turning = true;
  const std::function<void()> watcher = turn_watcher();
  watcher();
  turning = false;
}

void set_turn_watcher(std::function<void()> watcher) { turn_watcher() = std::move(watcher); }

void HeadlessBackend::run_modal(ui::Form& form) {
  auto answer = responder_.take(Answer::Modal, form_label(form));
  if (!answer) return;
  // On a name mismatch the answer is already used up and the form is left untouched.
  if (!answer->form_name.empty() && answer->form_name != form.Name()) {
    responder_.fail("modal form " + form_label(form) + " came, but the answer was for '" + answer->form_name + "'");
    return;
  }
  for (;;) {
    // The message count is taken before fill and press; if no message box appears while the form
    // stays open, the form gave no reason.
    const int messages = messages_shown_;
    if (answer->fill) answer->fill(form);
    // fill may close the form on its own; in that case no button is pressed.
    if (form.modal_done()) return;
    if (answer->result != ui::mrNone) {
      press(form, answer->result);
      if (form.modal_done()) return;
    }
    if (messages_shown_ == messages) {
      responder_.fail("modal form " + form_label(form) + " is still open after its answer");
      return;
    }
    // The form said why it stays open (a refused field): an answer queued next for it is the
    // user's next try with the edits kept; without one the user gives up as with Cancel.
    if (!responder_.next_is_modal_for(form.Name())) {
      std::printf("(modal form %s stays open after its answer: cancelled)\n", form_label(form).c_str());
      form.SetModalResult(ui::mrCancel);
      form.modal_done();  // a form that refuses even this ends its run as cancelled all the same
      return;
    }
    answer = responder_.take(Answer::Modal, form_label(form));
    if (!answer) return;
  }
}

void HeadlessBackend::repaint(ui::Control& control) {
  if (auto* form = dynamic_cast<ui::Form*>(&control)) form->user_paint();
}

bool HeadlessBackend::file_answer(ui::OpenDialog& dialog, bool saving) {
  std::string label = "\"" + dialog.Title() + "\" (filter \"" + dialog.Filter() + "\")";
  // A CancelFile answer fits here but has no files, so the dialog returns false.
  auto answer = responder_.take(saving ? Answer::SaveFile : Answer::OpenFile, label);
  if (!answer || answer->files.empty()) return false;
  // The filter entry is set before with_default_ext runs, so the picked entry supplies the
  // extension.
  if (answer->filter_index > 0) dialog.SetFilterIndex(answer->filter_index);
  if (answer->files.size() > 1 && !dialog.has_option(ui::ofAllowMultiSelect)) {
    responder_.fail("several files chosen in " + label + ", which takes one");
    return false;
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const auto& f : answer->files) {
    std::string name = dialog.with_default_ext(f);
    // With the error_code overloads, a filesystem error counts as "does not exist" rather than
    // throwing.
    if (dialog.has_option(ui::ofFileMustExist) && !fs::exists(name, ec)) {
      responder_.fail("file '" + name + "' chosen in " + label + " does not exist");
      return false;
    }
    fs::path folder = fs::path(name).parent_path();
    if (dialog.has_option(ui::ofPathMustExist) && !folder.empty() && !fs::is_directory(folder, ec)) {
      responder_.fail("folder of '" + name + "' chosen in " + label + " does not exist");
      return false;
    }
  }
  if (saving && dialog.has_option(ui::ofOverwritePrompt)) {
    std::string name = dialog.with_default_ext(answer->files.front());
    // The overwrite prompt goes through message_box, so it takes the next queued Message answer;
    // that answer must be queued after the save answer. Without one, the default mrNo cancels the
    // save.
    if (fs::exists(name, ec) &&
        message_box(name + " already exists.\nDo you want to replace it?", "Confirm Save As", ui::mbYesNo) != ui::mrYes)
      return false;
  }
  // accept receives the paths as queued; the names with default extensions were used only for the
  // checks.
  dialog.accept(answer->files);
  return true;
}

bool HeadlessBackend::open_dialog(ui::OpenDialog& dialog) { return file_answer(dialog, false); }

bool HeadlessBackend::save_dialog(ui::SaveDialog& dialog) { return file_answer(dialog, true); }

bool HeadlessBackend::color_dialog(ui::ColorDialog& dialog) {
  auto answer = responder_.take(Answer::Color, "colour dialog");
  if (!answer || !answer->accept) return false;
  dialog.SetColor(answer->color);
  return true;
}

HeadlessBackend& install(bool strict) {
  // There is a single backend object; later calls only change strict and reinstall the same
  // object.
  static HeadlessBackend backend;
  backend.responder().strict = strict;
  installed = &backend;
  ::Application.set_backend(&backend);
  // Waiting for a program turns the event loop, as on screen.
  os::set_wait_hook([] { ::Application.process_messages(); });
  return backend;
}

Responder& responder() {
  // Used before any install(), this installs a non-strict backend.
  if (!installed) install(false);
  return installed->responder();
}

int messages_shown() { return installed ? installed->messages_shown() : 0; }

}  // namespace headless
