// SPDX-License-Identifier: GPL-3.0-or-later
// A wave file written by the suite's EMS writer, opened through File > Open Image t32: the image
// spans the field of view the writer put in its header (in nm), under any case of the ending.
#include <gtest/gtest.h>

#include <complex>
#include <fstream>
#include <vector>

#include "platform/headless/answers.h"
#include "suite/common/ems_writer.h"
#include "tests/mainwindow/menu_fixture.h"

namespace {

using menu_testing::MenuFixture;
class WaveFileOpen : public MenuFixture {};

// 64 rows x 32 columns over a field of 2.0 nm along the rows and 1.5 nm along the columns:
// 20 x 15 A (1 nm = 10 A), the values and the axis angle as written.
TEST_F(WaveFileOpen, SuiteWaveFileSpansItsFieldOfView) {
  const int nx = 64, ny = 32;
  std::vector<std::complex<float>> data(static_cast<size_t>(nx * ny));
  for (int i = 0; i < nx * ny; i++) data[static_cast<size_t>(i)] = {static_cast<float>(i % 7), -static_cast<float>(i % 5)};
  suite::ems_header h;
  h.title = "bloch wave 3";
  h.field_rows_nm = 2.0f;
  h.field_columns_nm = 1.5f;
  h.kv = 300;
  h.axis_angle = 75;
  for (const char* name : {"001xx000.wav", "UP.WAV"}) {
    SCOPED_TRACE(name);
    std::ofstream(name, std::ios::binary) << suite::ems_bytes(nx, ny, data, h);
    const int before = form->archive.count();
    marvitel::testing::respond_open_files({name});
    ::testing::internal::CaptureStdout();
    form->Opensimimage1Click(nullptr);
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(form->archive.count(), before + 1);
    const immagini& w = arg1();
    ASSERT_EQ(w.nx, nx);
    ASSERT_EQ(w.ny, ny);
    EXPECT_NEAR(w.size_x, 20.0, 1e-5);
    EXPECT_NEAR(w.size_y, 15.0, 1e-5);
    EXPECT_NEAR(w.axis_angle, 75.0, 1e-6);
    EXPECT_FLOAT_EQ(w.re[1][3], static_cast<float>((ny + 3) % 7));
    EXPECT_FLOAT_EQ(w.im[1][3], -static_cast<float>((ny + 3) % 5));
  }
}

}  // namespace
