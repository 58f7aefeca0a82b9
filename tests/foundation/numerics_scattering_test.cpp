// SPDX-License-Identifier: GPL-3.0-or-later
// Scattering factors and projected potentials from the generated "fparams.dat", and the reader's
// handling of missing, short and malformed tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/scattering.h"

namespace {

// Every test starts with no table loaded, since the table is kept for the run.
class Scattering : public testing::Test {
 protected:
  // Unloading again after each test keeps a table read from a test's own fparams.dat, written into
  // the current folder, from being served to whatever runs next.
  void SetUp() override { unload_fe_table(); }
  void TearDown() override { unload_fe_table(); }
};

// The JSON's twelve numbers per element, in the order they appear ([a], [b], [c], [d]).
std::vector<std::vector<double>> json_params_in_file_order() {
  // The whole file is read into one string. Each pair of double quotes is taken as one element's
  // key, and the twelve numbers after it are parsed in order, so the caller indexes the result by
  // Z - 1.
  std::ifstream in(std::string(MARVITEL_SOURCE_DIR) + "/data/kirkland_params.json");
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  std::vector<std::vector<double>> all;
  size_t pos = 0;
  while ((pos = text.find('"', pos)) != std::string::npos) {
    pos = text.find('"', pos + 1) + 1;  // past the key
    std::vector<double> v;
    while (v.size() < 12) {
      // find_first_of skips brackets, commas and spaces up to the next digit. strtod then reports
      // where the number ended, and the scan resumes there.
      pos = text.find_first_of("0123456789", pos);
      char* end = nullptr;
      v.push_back(std::strtod(text.c_str() + pos, &end));
      pos = static_cast<size_t>(end - text.c_str());
    }
    all.push_back(v);
  }
  return all;
}

// f(q) straight from the twelve JSON numbers.
double f_from_json(const std::vector<double>& p, double q2) {
  double f = 0;
  // Three a/(q² + b) terms plus three c·exp(-d q²) terms. At q2 = 0 this reduces to the sum of a/b
  // plus the sum of c.
  for (int i = 0; i < 3; i++) f += p[i] / (q2 + p[3 + i]) + p[6 + i] * std::exp(-q2 * p[9 + i]);
  return f;
}

// Overwrites any earlier file of that name, and a relative name resolves against the current
// working folder.
void write_file(const char* name, const std::string& text) {
  std::FILE* fp = std::fopen(name, "w");
  std::fputs(text.c_str(), fp);
  std::fclose(fp);
}

TEST_F(Scattering, PublishedReferenceValuesFromGeneratedTable) {
  struct Case {
    int z;
    double q, f;
  };
  const Case cases[] = {{6, 0, 2.5114},  {6, 0.5, 1.1700}, {6, 1, 0.4127},   {6, 2, 0.1168},
                        {14, 0, 5.8143}, {14, 1, 0.7423},  {79, 0, 10.5534}, {79, 0.5, 6.0346},
                        {79, 1, 3.0708}, {79, 2, 1.2082}};
  // The references are given at q, so q is squared for fe_of_q2: q = 0.5 becomes q2 = 0.25. The
  // 5e-5 tolerance matches their four decimals.
  for (const Case& c : cases) EXPECT_NEAR(fe_of_q2(c.z, c.q * c.q), c.f, 5e-5) << "Z=" << c.z << " q=" << c.q;
}

TEST_F(Scattering, GeneratedTableReadsBackToTheJsonNumbers) {
  testing::internal::CaptureStdout();
  // The count is the number of elements read, 103 for the full table. stdout is captured to show
  // that a clean read prints nothing.
  EXPECT_EQ(ReadfeTable(), 103);  // found through DOZERU
  EXPECT_EQ(ReadfeTable(), 0);    // already loaded
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  const auto json = json_params_in_file_order();
  ASSERT_EQ(json.size(), 103u);
  // Every element is compared at four q² values with the formula applied to the JSON numbers. The
  // tolerance is 1e-12 relative to the value, so the text table must keep about twelve significant
  // digits.
  for (int z = 1; z <= 103; z++)
    for (double q2 : {0.0, 0.3, 2.0, 9.0}) {
      const double expected = f_from_json(json[z - 1], q2);
      EXPECT_NEAR(fe_of_q2(z, q2), expected, 1e-12 * expected) << "Z=" << z;
    }
}

TEST_F(Scattering, AtomicNumberOutOfRangeGivesZeroWithoutTheFile) {
  testing::internal::CaptureStdout();
  // With DOZERU unset, any attempt to read the table would print "can't open". The absence of that
  // message below shows an out-of-range Z is answered before the table is needed. DOZERU is
  // restored before the checks, so later tests still find the file.
  unsetenv("DOZERU");
  // Out-of-range Z on either side gives 0, not the -1 that marks a missing table. vz_projected
  // applies the same range test.
  EXPECT_EQ(fe_of_q2(0, 1), 0);
  EXPECT_EQ(fe_of_q2(104, 1), 0);
  EXPECT_EQ(vz_projected(-3, 1), 0);
  setenv("DOZERU", MARVITEL_SUITE_DIR, 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("can't open"), std::string::npos);  // the file was not looked for
  EXPECT_NE(out.find("atomic number 104 outside 1..103"), std::string::npos);
}

TEST_F(Scattering, MissingFileFailsAndIsRetriedLater) {
  // A failed read is not remembered. After DOZERU is restored, the fe_of_q2 call at the end loads
  // the table by itself, with no further ReadfeTable call.
  unsetenv("DOZERU");
  testing::internal::CaptureStdout();
  EXPECT_EQ(ReadfeTable(), -1);
  EXPECT_EQ(fe_of_q2(6, 0), -1);
  EXPECT_EQ(vz_projected(6, 0.5), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  setenv("DOZERU", MARVITEL_SUITE_DIR, 1);
  EXPECT_NE(out.find("ReadfeTable() can't open file fparams.dat: "), std::string::npos);
  EXPECT_NEAR(fe_of_q2(6, 0), 2.5114, 5e-5);  // found once DOZERU is back
}

TEST_F(Scattering, InstallFolderIsSearchedBeforeDozeru) {
  // Four 1.0 fields per line make every a, b, c and d equal to 1, so f(0) = 3·(1/1) + 3·1 = 6.
  const std::string line = " 1.0000000000e+00 1.0000000000e+00 1.0000000000e+00 1.0000000000e+00\n";
  std::filesystem::create_directory("inst");
  write_file("inst/fparams.dat", "Z=1,  chisq=0\n" + line + line + line);
  // The install folder stays set only for this read and is cleared before the checks, so no later
  // test searches inst.
  set_fparams_install_folder("inst");
  testing::internal::CaptureStdout();
  const int count = ReadfeTable();
  // Output is discarded. The value 6 is what shows the inst file was chosen over the one found
  // through DOZERU.
  testing::internal::GetCapturedStdout();
  set_fparams_install_folder("");
  EXPECT_EQ(count, 1);
  EXPECT_NEAR(fe_of_q2(1, 0), 6, 1e-12);
}

TEST_F(Scattering, ShortAndMalformedTablesWarnAndMarkRowsMissing) {
  // current folder is searched first: Z=1 complete, Z=2 has a word in a field, Z=3 stops early
  const std::string good = " 1.0000000000e+00 2.0000000000e+00 0.0000000000e+00 1.0000000000e+00\n";
  // A good line sets a1 = 1, b1 = 2, a2 = 0, b2 = 1 on the first row, and the same pattern on the
  // next two. A complete element therefore has f(0) = 1/2 + 0 + 1/2 + 0 + 1 + 0 = 2. The free
  // header line is skipped.
  write_file("fparams.dat", "header line\nZ=1,  chisq=0.1\n" + good + good + good + "Z=2,  chisq=0.1\n" +
                                good + " 1.0000000000e+00 oops\n" + good + "Z=3,  chisq=0.1\n" + good);
  testing::internal::CaptureStdout();
  // The count includes Z=2 and Z=3 although both end up missing, so it counts elements met, not
  // elements usable.
  EXPECT_EQ(ReadfeTable(), 3);
  EXPECT_NEAR(fe_of_q2(1, 0), 1.0 / 2 + 0 + 1.0 / 2 + 0 + 1.0 + 0, 1e-12);
  // A row marked missing answers -1, the same as having no table, whereas an out-of-range Z
  // answers 0.
  EXPECT_EQ(fe_of_q2(2, 0), -1);
  EXPECT_EQ(fe_of_q2(3, 0), -1);
  // Z = 50 lies inside 1..103 but beyond the three elements read, so it also gives -1, with its
  // own message.
  EXPECT_EQ(vz_projected(50, 1), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Warning, only 3 elements read in in feTableRead() (too small).\n"), std::string::npos);
  EXPECT_NE(out.find("Warning, incomplete parameters for Z= 2"), std::string::npos);
  EXPECT_NE(out.find("no scattering factors for Z= 50"), std::string::npos);
}

TEST_F(Scattering, ElementsOutOfOrderAreWarnedAndStoredByTheirNumber) {
  const std::string line = " 1.0000000000e+00 1.0000000000e+00 1.0000000000e+00 1.0000000000e+00\n";
  // The warnings show that the expected number follows the element's position in the file (1, then
  // 2), not the previous Z plus one. Z=2 is stored under 2, leaving Z=1 missing.
  write_file("fparams.dat",
             "Z=2,  chisq=0\n" + line + line + line + "Z=200,  chisq=0\n" + line + line + line);
  testing::internal::CaptureStdout();
  EXPECT_EQ(ReadfeTable(), 2);
  EXPECT_EQ(fe_of_q2(1, 0), -1);
  EXPECT_NEAR(fe_of_q2(2, 0), 6, 1e-12);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Warning, Z= 2 read when expecting Z= 1, in ReadfeTable().\n"), std::string::npos);
  EXPECT_NE(out.find("Warning, Z= 200 read when expecting Z= 2, in ReadfeTable().\n"), std::string::npos);
}

TEST_F(Scattering, ProjectedPotentialIntegratesToForwardScatteringFactor) {
  // The 2-D integral of v_z equals 2 pi a0 e f(0) = (150.4121417 / pi) f(0).
  for (int z : {6, 14, 79}) {
    double integral = 0;
    const double du = 0.002;
    // Integrating over u = ln r turns the area element 2πr dr into 2πr² du. The midpoint grid runs
    // from r = e^-25 to r = 20 in about 14000 steps, so only the core below e^-25 and the tail
    // beyond 20 are left out.
    for (double u = -25; u < std::log(20.0); u += du) {
      const double r = std::exp(u + du / 2);
      integral += 2 * M_PI * r * r * vz_projected(z, r) * du;
    }
    const double expected = 150.4121417 / 3.141592654 * fe_of_q2(z, 0);
    EXPECT_NEAR(integral / expected, 1, 2e-4) << "Z=" << z;
  }
  // r = 0 gives the same finite value as r = 1e-10, and a negative r acts as its magnitude.
  EXPECT_EQ(vz_projected(6, 0), vz_projected(6, 1e-10));
  EXPECT_EQ(vz_projected(6, -0.7), vz_projected(6, 0.7));
  // The potential falls with distance from the centre.
  EXPECT_GT(vz_projected(79, 0.1), vz_projected(79, 0.5));
}

}  // namespace
