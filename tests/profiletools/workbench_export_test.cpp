// SPDX-License-Identifier: GPL-3.0-or-later
// The workbench's File > export profile with no curve selected says what it needs and writes nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/headless/answers.h"
#include "workbench_fixture.h"

namespace mt = marvitel::testing;
using workbench_test::curve;
using workbench_test::Workbench;

TEST_F(Workbench, ExportWithNoCurveSelectedAsksForOne) {
  put(curve("a", 3, [](int i) { return i; }, [](double x) { return 2 * x; }));
  Tprofchooser* w = open();
  ASSERT_NE(w, nullptr);
  select(w, {});
  // Counting the working folder's entries before the click lets the last check catch a file
  // written under any name.
  const auto files_before = std::distance(std::filesystem::directory_iterator("."), {});
  // This queued answer is for the message box the export is expected to raise, since select(w, {})
  // left the list with no selection.
  mt::respond_message(ui::mrOk, "export profile: select a curve in the list first");
  ui::MenuItem* item = w->MainMenu1->find_item("exportprofile1");
  ASSERT_NE(item, nullptr);
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(item->user_click());
  ::testing::internal::GetCapturedStdout();
  // An unchanged entry count shows that the refused export created nothing.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), files_before);
}
