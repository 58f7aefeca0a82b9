// SPDX-License-Identifier: GPL-3.0-or-later
// File and colour dialogs: filter strings, default extensions, running through the backend.
#include "platform/ui/dialogs.h"

#include <cctype>
#include <filesystem>

#include "platform/ui/application.h"
#include "platform/ui/backend.h"
#include "platform/ui/file_filters.h"

namespace ui {

namespace {

// Strips spaces and tabs from both ends. A string made only of blanks becomes empty, which
// parse_filter treats as a missing pattern and matches_patterns skips.
std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

// Glob match of * and ?, ignoring case: the filters list "*.tif" and mean ".TIF" too.
bool glob(const char* p, const char* s) {
  // `star` remembers the last '*' seen and `resume` the text position it was tried at. On a
  // mismatch the '*' swallows one more character and matching restarts after it. For example,
  // "*.tif" against "a.TIF" fails '.' against 'a', retries from ".TIF", and then matches with case
  // ignored.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*s) {
    if (*p == '*') {
      star = p++;
      resume = s;
    } else if (*p == '?' ||
               (*p && std::tolower(static_cast<unsigned char>(*p)) == std::tolower(static_cast<unsigned char>(*s)))) {
      ++p;
      ++s;
    } else if (star) {
      p = star + 1;
      s = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  // Trailing stars match the empty rest, but any other pattern character left over means no match.
  return *p == '\0';
}

}  // namespace

// Splits at every '|', so empty parts are kept, and pairs them as text and pattern by index. For
// example, "Images|*.tif|All" gives (Images, *.tif) and (All, *) with complete set to false. An
// empty filter gives no entries and complete stays true.
std::vector<FilterEntry> parse_filter(const std::string& filter, bool* complete) {
  std::vector<std::string> parts;
  if (!filter.empty()) {
    size_t start = 0;
    for (;;) {
      size_t bar = filter.find('|', start);
      parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
  }
  bool all = true;
  std::vector<FilterEntry> entries;
  for (size_t i = 0; i < parts.size(); i += 2) {
    std::string patterns = i + 1 < parts.size() ? trim(parts[i + 1]) : std::string();
    if (patterns.empty()) {
      all = false;
      patterns.assign(1, '*');
    }
    entries.push_back({parts[i], patterns});
  }
  if (complete) *complete = all;
  return entries;
}

bool matches_patterns(const std::string& file_name, const std::string& patterns) {
  size_t start = 0;
  for (;;) {
    size_t semi = patterns.find(';', start);
    std::string p = trim(patterns.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
    // "*.*" accepts every name, including one without a dot that glob would reject. Empty pieces
    // between ';' are skipped.
    if (!p.empty() && (p == "*.*" ? true : glob(p.c_str(), file_name.c_str()))) return true;
    if (semi == std::string::npos) return false;
    start = semi + 1;
  }
}

// The index is 1-based like FilterIndex, and out of range gives empty. Only a first pattern of the
// form "*.ext", with no wildcard or dot after "*.", yields an extension. "*.tif;*.TIF" gives
// "tif", while "*.*" and "*.tar.gz" give empty.
std::string filter_extension(const std::string& filter, int index) {
  const std::vector<FilterEntry> entries = parse_filter(filter);
  if (index < 1 || index > static_cast<int>(entries.size())) return {};
  const std::string& patterns = entries[static_cast<size_t>(index - 1)].patterns;
  const std::string first = trim(patterns.substr(0, patterns.find(';')));
  if (first.size() < 3 || first.compare(0, 2, "*.") != 0) return {};
  const std::string ext = first.substr(2);
  if (ext.find_first_of("*?.") != std::string::npos) return {};
  return ext;
}

std::string OpenDialog::with_default_ext(const std::string& name) const {
  // The chosen filter's extension when it names one ("*.tif"), else DefaultExt.
  std::string ext = filter_extension(filter_, filter_index_);
  if (ext.empty()) ext = default_ext_;
  // Drops a leading dot, so DefaultExt "txt" and ".txt" both produce "name.txt".
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  if (ext.empty() || name.empty()) return name;
  std::string base = std::filesystem::path(name).filename().string();
  // Searching from index 1 ignores a leading dot, so ".profile" still gets an extension. "report"
  // becomes "report.tif", while "a.b" is returned unchanged.
  if (base.find('.', 1) != std::string::npos) return name;
  return name + "." + ext;
}

void OpenDialog::accept(const std::vector<std::string>& files) {
  // Empty names are dropped. FileName becomes the first kept file, or empty, and an empty FileName
  // makes Execute return false.
  files_.clear();
  for (const auto& f : files)
    if (!f.empty()) files_.push_back(with_default_ext(f));
  file_name_ = files_.empty() ? std::string() : files_.front();
}

bool OpenDialog::Execute() {
  // Without a backend the dialog cannot run, so Execute returns false.
  Backend* b = ::Application.backend();
  return b && b->open_dialog(*this) && !file_name_.empty();
}

bool SaveDialog::Execute() {
  Backend* b = ::Application.backend();
  return b && b->save_dialog(*this) && !FileName().empty();
}

bool ColorDialog::Execute() {
  Backend* b = ::Application.backend();
  return b && b->color_dialog(*this);
}

}  // namespace ui
