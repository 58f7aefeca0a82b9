// SPDX-License-Identifier: GPL-3.0-or-later
// The command guard: the running command's name and the one catch of allocation failures.
#include "platform/ui/command_guard.h"

#include <new>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/ui/application.h"

namespace ui {

namespace {
std::vector<std::string>& running() {
  static std::vector<std::string> names;
  return names;
}

void refuse(const std::string& name, const char* why) {
  ::Application.message_box(name + ": not enough memory for the sizes asked (" + why + "): nothing was added",
                            "guarda", mbOk);
}
}  // namespace

const std::string& current_command() {
  static const std::string none;
  return running().empty() ? none : running().back();
}

void run_command(const std::string& name, const std::function<void()>& handler) {
  if (!handler) return;
  // The name is taken off again however the handler ends.
  struct named {
    size_t depth;
    explicit named(const std::string& n) : depth(running().size()) { running().push_back(n); }
    ~named() { running().resize(depth); }
  } scope(name);
  try {
    handler();
  } catch (const std::bad_alloc& e) {
    refuse(name, e.what());
  } catch (const std::length_error& e) {
    refuse(name, e.what());
  } catch (const std::system_error& e) {
    // A thread the command needs cannot be started (its stack is memory like any other).
    refuse(name, e.what());
  }
}

}  // namespace ui
