// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-file reads and refusal messages of the point-list and grid readers.
#include "strain/strain_files.h"

#include <fstream>

#include "platform/ui/application.h"

namespace strain_files {

bool read_text(const char* path, std::string& text, long long max_bytes) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  // The stream was opened at its end, so tellg gives the file's length; a failed tellg (negative)
  // or one above max_bytes is refused before any buffer is sized.
  const std::streamoff size = in.tellg();
  if (size < 0 || size > max_bytes) return false;
  text.resize(static_cast<size_t>(size));
  in.seekg(0);
  // An empty file counts as read, whatever state the zero-byte read leaves.
  return static_cast<bool>(in.read(text.data(), size)) || size == 0;
}

int refuse(const char* path, const std::string& reason) {
  const std::string text = std::string("cannot read ") + path + ": " + reason;
  // Returns -1 so a reader can return the call directly.
  Application.message_box(text.c_str(), "guarda", ui::mbOk);
  return -1;
}

}  // namespace strain_files
