// SPDX-License-Identifier: GPL-3.0-or-later
// What a backend (on-screen or headless) provides to the platform layer.
#pragma once

#include <string>

namespace ui {

class Backend {
 public:
  virtual ~Backend() = default;
  virtual int message_box(const std::string& text, const std::string& caption, int buttons) = 0;
  virtual void process_messages() {}
};

}  // namespace ui
