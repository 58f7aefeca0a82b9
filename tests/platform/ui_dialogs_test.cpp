// SPDX-License-Identifier: GPL-3.0-or-later
// File dialogs: filter strings, pattern matching, default extensions, and their runs through the
// headless responder (existence checks, overwrite prompt, multi-select, cancel).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/headless/answers.h"
#include "platform/headless/headless_backend.h"
#include "platform/ui/controls.h"
#include "platform/ui/file_filters.h"

namespace mt = marvitel::testing;

namespace {

// Collects responder failures instead of failing the test.
struct CaptureFailures {
  // Saves the responder's current failure handler before replacing it, so the destructor can put
  // back exactly what was there; the new handler only records each message in order.
  CaptureFailures() : saved(headless::responder().on_failure) {
    headless::responder().on_failure = [this](const std::string& m) { messages.push_back(m); };
  }
  // Restoring here keeps the capture limited to this scope, so later tests see failures handled as
  // before.
  ~CaptureFailures() { headless::responder().on_failure = saved; }
  std::function<void(const std::string&)> saved;
  std::vector<std::string> messages;
};

TEST(FileDialog, FilterStringsSplitIntoTextAndPatterns) {
  struct Case {
    std::string filter;
    std::vector<std::pair<std::string, std::string>> entries;
    bool complete;
  };
  // A text with no pattern after it gets "*" and clears the complete flag. For example, in
  // "cells|*.cel|xyz" the trailing "xyz" becomes {"xyz", "*"} and complete is false. An empty
  // pattern between bars behaves the same way. An empty filter yields no entries and stays
  // complete.
  const Case cases[] = {
      {"T32 image|*.tif;*.TIF|all|*.*", {{"T32 image", "*.tif;*.TIF"}, {"all", "*.*"}}, true},
      {"find  material_ext.txt|*.txt", {{"find  material_ext.txt", "*.txt"}}, true},
      {"only a text", {{"only a text", "*"}}, false},
      {"cells|*.cel|xyz", {{"cells", "*.cel"}, {"xyz", "*"}}, false},
      {"empty pattern||x|*.x", {{"empty pattern", "*"}, {"x", "*.x"}}, false},
      {"", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    // Starts as the opposite of the expected flag, so the final check proves parse_filter wrote it
    // rather than leaving it untouched.
    bool complete = !c.complete;
    auto entries = ui::parse_filter(c.filter, &complete);
    ASSERT_EQ(entries.size(), c.entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].text, c.entries[i].first);
      EXPECT_EQ(entries[i].patterns, c.entries[i].second);
    }
    EXPECT_EQ(complete, c.complete);
  }
}

TEST(FileDialog, PatternsMatchIgnoringCase) {
  struct Case {
    const char* name;
    const char* patterns;
    bool match;
  };
  // Patterns are split on ';' with spaces allowed. '?' stands for exactly one character, and "*.*"
  // still matches a name without a dot. An empty pattern list matches nothing. "abcabd" against
  // "*abd" needs the star to try a later start after the first "ab" fails at "c".
  const Case cases[] = {
      {"image.TIF", "*.tif", true},  {"image.tiff", "*.tif", false}, {"a.dm3", "*.tif; *.dm3", true},
      {"cella12.dat", "cella??.dat", true}, {"cella1.dat", "cella??.dat", false}, {"noext", "*.*", true},
      {"x.txt", "", false},          {"abcabd", "*abd", true},
  };
  for (const auto& c : cases) EXPECT_EQ(ui::matches_patterns(c.name, c.patterns), c.match) << c.name << " ~ " << c.patterns;
}

TEST(FileDialog, DefaultExtensionIsAddedOnlyToNamesWithoutOne) {
  ui::SaveDialog d(nullptr);
  // A leading dot is optional: "par" later gives "run.par". Only the last path component is
  // checked for a dot, so "dir.v2/out" still gets one. A name that only starts with a dot, like
  // ".hidden", counts as having no extension.
  d.SetDefaultExt(".txt");
  EXPECT_EQ(d.with_default_ext("out"), "out.txt");
  EXPECT_EQ(d.with_default_ext("out.dat"), "out.dat");
  EXPECT_EQ(d.with_default_ext("dir.v2/out"), "dir.v2/out.txt");
  EXPECT_EQ(d.with_default_ext(".hidden"), ".hidden.txt");
  d.SetDefaultExt("par");
  EXPECT_EQ(d.with_default_ext("run"), "run.par");
}

// A name without an extension takes that of the filter entry chosen, when the entry names one;
// otherwise the default extension.
TEST(FileDialog, ChosenFilterGivesTheExtension) {
  ui::SaveDialog d(nullptr);
  // Filter indices count from 1. The jpeg entry gives its first pattern's extension, "jpg". "*.*",
  // "*" and "*.t?f" name no concrete extension, and index 9 is past the six entries, so all of
  // these fall back to the default ".bmp".
  d.SetFilter("tiff 8/16 bits|*.tif|export to bitmap|*.bmp|jpeg|*.jpg;*.jpeg|all|*.*|any|*|odd|*.t?f");
  d.SetDefaultExt(".bmp");
  struct filter_case {
    int index;
    const char* extension;
    const char* saved;
  };
  for (const filter_case& c : {filter_case{1, "tif", "x.tif"}, filter_case{2, "bmp", "x.bmp"},
                               filter_case{3, "jpg", "x.jpg"}, filter_case{4, "", "x.bmp"},
                               filter_case{5, "", "x.bmp"}, filter_case{6, "", "x.bmp"},
                               filter_case{9, "", "x.bmp"}}) {
    SCOPED_TRACE(c.index);
    d.SetFilterIndex(c.index);
    EXPECT_EQ(ui::filter_extension(d.Filter(), c.index), c.extension);
    EXPECT_EQ(d.with_default_ext("x"), c.saved);
    EXPECT_EQ(d.with_default_ext("x.dat"), "x.dat");
  }
  // Through the responder: the user picks the second entry and types a bare name.
  mt::respond_save_file("picture", 2);
  ASSERT_TRUE(d.Execute());
  EXPECT_EQ(d.FilterIndex(), 2);
  EXPECT_EQ(d.FileName(), "picture.bmp");
  mt::respond_save_file("picture", 1);
  ASSERT_TRUE(d.Execute());
  EXPECT_EQ(d.FileName(), "picture.tif");
}

TEST(FileDialog, OpenRunsThroughTheResponder) {
  std::ofstream("a.cel") << "x";
  std::ofstream("b.cel") << "x";
  ui::OpenDialog d(nullptr);
  // Multi-select fills Files() in the order picked, and FileName() is the first of them.
  d.SetOptions(ui::ofFileMustExist | ui::ofAllowMultiSelect);
  mt::respond_open_files({"a.cel", "b.cel"});
  ASSERT_TRUE(d.Execute());
  EXPECT_EQ(d.FileName(), "a.cel");
  EXPECT_EQ(d.Files(), (std::vector<std::string>{"a.cel", "b.cel"}));

  mt::respond_cancel_file();
  EXPECT_FALSE(d.Execute());

  // SetOptions replaces the flags rather than adding to them. Once ofAllowMultiSelect is dropped,
  // a two-file answer is refused. Each refusal returns false and adds one message.
  CaptureFailures failures;
  mt::respond_open_file("missing.cel");
  EXPECT_FALSE(d.Execute());
  d.SetOptions(ui::ofPathMustExist);
  mt::respond_open_files({"a.cel", "b.cel"});
  EXPECT_FALSE(d.Execute());
  ASSERT_EQ(failures.messages.size(), 2u);
  EXPECT_NE(failures.messages[0].find("missing.cel"), std::string::npos);
  EXPECT_NE(failures.messages[1].find("several files"), std::string::npos);
}

TEST(FileDialog, SaveOverAnExistingFileAsksFirst) {
  std::ofstream("result.txt") << "old";
  ui::SaveDialog d(nullptr);
  d.SetDefaultExt("txt");
  d.SetOptions(ui::ofOverwritePrompt);
  // The prompt concerns "result.txt", the name after the default extension is added. Answering No
  // cancels the save, and Yes accepts it.
  mt::respond_save_file("result");
  mt::respond_message(ui::mrNo, "already exists");
  EXPECT_FALSE(d.Execute());
  mt::respond_save_file("result");
  mt::respond_message(ui::mrYes, "already exists");
  ASSERT_TRUE(d.Execute());
  EXPECT_EQ(d.FileName(), "result.txt");
  mt::respond_save_file("fresh");
  ASSERT_TRUE(d.Execute()) << "a new file needs no question";
  EXPECT_EQ(d.FileName(), "fresh.txt");
}

TEST(ColorDialog, ChosenColourOrCancel) {
  ui::ColorDialog d(nullptr);
  d.SetColor(0x00FF00);
  // Cancelling leaves Color() at the last accepted value, 255, not the initial 0x00FF00.
  mt::respond_color(255);
  ASSERT_TRUE(d.Execute());
  EXPECT_EQ(d.Color(), 255);
  mt::respond_cancel_color();
  EXPECT_FALSE(d.Execute());
  EXPECT_EQ(d.Color(), 255);
}

}  // namespace
