// SPDX-License-Identifier: GPL-3.0-or-later
// A backend that records message boxes (answering Ok) for tests that count or compare them,
// and a fixture that installs it for one test and puts the previous backend back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/backend.h"

namespace marvitel::testing {

class RecordingBackend : public ui::Backend {
 public:
  int message_box(const std::string& text, const std::string& caption, int) override {
    texts.push_back(text);
    captions.push_back(caption);
    boxes.push_back(caption + ": " + text);
    return ui::mrOk;
  }
  void run_modal(ui::Form&) override { ADD_FAILURE() << "no form is expected"; }
  std::vector<std::string> texts, captions;
  std::vector<std::string> boxes;  // "caption: text"
};

class MessageRecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = ::Application.backend();
    ::Application.set_backend(&backend);
  }
  void TearDown() override { ::Application.set_backend(previous_); }
  RecordingBackend backend;

 private:
  ui::Backend* previous_ = nullptr;
};

}  // namespace marvitel::testing
