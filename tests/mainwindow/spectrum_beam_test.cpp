// SPDX-License-Identifier: GPL-3.0-or-later
// File > OpenExpImage on a one-dimensional DM3 file (an EELS spectrum recorded at 200 kV, as
// HyperSpy reads it): the spectrum carries the microscope's beam energy and its relativistic
// wavelength, h / sqrt(2 m e U (1 + e U / (2 m c^2))) from scipy.constants.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../support/paths.h"
#include "menu_fixture.h"
#include "platform/headless/answers.h"

namespace {

class SpectrumBeam : public menu_testing::MenuFixture {};

TEST_F(SpectrumBeam, OneDimensionalDm3KeepsTheBeamEnergy) {
  const std::string path = testpaths::shared("realdata/dm3/EELS_spectrum.dm3");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "shared real-data file absent: " << path;
  marvitel::testing::respond_open_file(path);
  ::testing::internal::CaptureStdout();
  form->OpenExpImage1Click(nullptr);
  ::testing::internal::GetCapturedStdout();
  const immagini& eels = arg1();
  ASSERT_EQ(eels.nx, 1);
  ASSERT_EQ(eels.ny, 2048);
  EXPECT_FLOAT_EQ(eels.params[16], 200.0f);                // kV
  EXPECT_NEAR(eels.params[19], 0.025079340450548, 1e-8);  // A, single precision
  EXPECT_STREQ(eels.unit_y, "eV");
}

}  // namespace
