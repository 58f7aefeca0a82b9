// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the spin tools' answer files ("anspin2" in both layouts, "anspin") and the spin
// window's loader of ".ans" settings files. The first byte picks the reader; a refusal (exit_error
// or the loader's -1) is a normal outcome.
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/ui/application.h"
#include "strain/windows/spin_form.h"
#include "suite/common/answers.h"
#include "suite/common/spin_answers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 8192) return 0;
  fuzz::init();
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    switch (data[0] % 3) {
      case 0: {
        suite::answers a("fuzz", text);
        suite::read_spin_request(a);
        break;
      }
      case 1: {
        suite::answers a("fuzz", text);
        suite::read_single_spin_request(a);
        break;
      }
      default: {
        static Tspinform* window = new Tspinform(&::Application);
        const std::string path = fuzz::scratch(data + 1, size - 1, ".ans");
        window->load_answers(path);
        break;
      }
    }
  } catch (const suite::exit_error&) {
  }
  return 0;
}
