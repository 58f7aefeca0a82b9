// SPDX-License-Identifier: GPL-3.0-or-later
// Standard dialogs: OpenDialog, SaveDialog, ColorDialog. Execute runs the dialog through the
// backend and returns true when the user accepted; the chosen values stay in the dialog.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/component.h"

namespace ui {

// One entry of a file-type filter: the text shown and its patterns ("*.tif;*.TIF").
struct FilterEntry {
  std::string text;
  std::string patterns;
};

// Splits "text|pattern|text|pattern". A text left without a pattern (an odd count, or an empty
// pattern) is given "*" so the dialog still lists every file; `complete` tells whether all had one.
std::vector<FilterEntry> parse_filter(const std::string& filter, bool* complete = nullptr);
// Whether the file name (without folder) matches one of the ';'-separated patterns (* and ?).
bool matches_patterns(const std::string& file_name, const std::string& patterns);

enum OpenOption : unsigned {
  ofAllowMultiSelect = 1,
  ofPathMustExist = 2,
  ofFileMustExist = 4,
  ofOverwritePrompt = 8,
  ofHideReadOnly = 16,
};

class OpenDialog : public Component {
 public:
  explicit OpenDialog(Component* owner) : Component(owner) {}

  const std::string& Filter() const { return filter_; }
  void SetFilter(const std::string& f) { filter_ = f; }
  // 1-based index of the chosen filter entry.
  int FilterIndex() const { return filter_index_; }
  void SetFilterIndex(int i) { filter_index_ = i; }
  // Extension added to a chosen name that has none ("txt" or ".txt").
  const std::string& DefaultExt() const { return default_ext_; }
  void SetDefaultExt(const std::string& e) { default_ext_ = e; }
  const std::string& InitialDir() const { return initial_dir_; }
  void SetInitialDir(const std::string& d) { initial_dir_ = d; }
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& t) { title_ = t; }
  unsigned Options() const { return options_; }
  void SetOptions(unsigned o) { options_ = o; }
  bool has_option(unsigned o) const { return (options_ & o) != 0; }

  // The chosen file (the first one when several); before Execute, the name proposed.
  const std::string& FileName() const { return file_name_; }
  void SetFileName(const std::string& f) { file_name_ = f; }
  // Every chosen file (one unless multi-select).
  const std::vector<std::string>& Files() const { return files_; }

  virtual bool Execute();

  // For the backend: stores the user's choice, adding an extension to names without one.
  void accept(const std::vector<std::string>& files);
  // The name with an extension added when it has none: that of the chosen filter entry when it
  // names one (ui::filter_extension), else DefaultExt.
  std::string with_default_ext(const std::string& name) const;

 private:
  std::string filter_;
  int filter_index_ = 1;
  std::string default_ext_;
  std::string initial_dir_;
  std::string title_;
  unsigned options_ = ofHideReadOnly;
  std::string file_name_;
  std::vector<std::string> files_;
};

class SaveDialog : public OpenDialog {
 public:
  explicit SaveDialog(Component* owner) : OpenDialog(owner) {}
  bool Execute() override;
};

class ColorDialog : public Component {
 public:
  explicit ColorDialog(Component* owner) : Component(owner) {}
  // Packed colour: red + 256 green + 65536 blue.
  int Color() const { return color_; }
  void SetColor(int c) { color_ = c; }
  bool Execute();

 private:
  int color_ = 0;
};

}  // namespace ui
