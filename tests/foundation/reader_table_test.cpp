// SPDX-License-Identifier: GPL-3.0-or-later
// The scattering-factor table against the ways it can be written without changing what it says:
// each variant reads as the plain file, and a malformed line is refused naming its line with no
// table loaded.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/headless/headless_backend.h"
#include "platform/ui/application.h"
#include "tests/support/reader_table.h"
#include "tests/support/text_variants.h"
#include "foundation/scattering.h"

namespace {

namespace tv = textvariants;

using namespace readertable;

tv::options opts(std::size_t free_from, std::string malformed, std::string comment = "") {
  tv::options o;
  o.free_from = free_from;
  o.comment = std::move(comment);
  o.malformed = std::move(malformed);
  return o;
}

}  // namespace

TEST(FoundationReaderTable, EveryVariantReadsAsThePlainFileOrIsRefusedNamingTheLine) {
  // Two free header lines, then per element a "Z=" line and three lines of four 17-character fields.
  const std::string table =
      "Electron scattering factors\n"
      "each element: a1 b1 a2 b2 / a3 b3 c1 d1 / c2 d2 c3 d3\n"
      "Z=1,  chisq=0.000000\n"
      " 4.2029832000e-03 2.2535088800e-01 6.2776250500e-02 2.2536695000e-01\n"
      " 3.0090734700e-02 2.2533175600e-01 6.7775669500e-02 4.3885400100e+00\n"
      " 3.5660924000e-03 4.0388482300e-01 2.7613581500e-02 1.4449016600e+00\n"
      "Z=2,  chisq=0.000000\n"
      " 1.8754400000e-05 2.1242799700e-01 4.1059580000e-04 3.3221227900e-01\n"
      " 1.9630005900e-01 5.1732515200e-01 8.3601574000e-03 3.6666823900e-01\n"
      "-2.5000000000e-02 1.2345678900e+00 2.0000000000e-02 1.0000000000e+00\n";
  const std::vector<reader_row> rows = {
      // The file's name is fixed. The two header lines are free text. The elements' rows are
      // independent: a malformed line, or a file cut inside an element, marks that element missing
      // with a warning naming the line (tested below), so neither has a place in this table.
      {"scattering factors", table, "fparams.dat", tv::uncut(opts(2, "")),
       [](const std::string& path) {
         unload_fe_table();
         std::string s = "not loaded";
         if (!path.empty() && ReadfeTable() >= 0) {
           char text[120];
           s.clear();
           for (int z = 1; z <= 2; ++z)
             for (const double q2 : {0.0, 0.5, 4.0}) {
               std::snprintf(text, sizeof text, " %.17g", fe_of_q2(z, q2));
               s += text;
             }
         }
         unload_fe_table();
         return s;
       },
       false},
  };
  check_rows(rows);
}

// A malformed parameter line, or a file cut inside its last element's block: that element is
// missing, named by its line; the complete ones are read.
TEST(FoundationReaderTable, AMalformedOrCutElementIsNamedAndOnlyThatElementIsMissing) {
  const std::string good = " 1.0000000000e+00 2.0000000000e+00 0.0000000000e+00 1.0000000000e+00\n";
  const struct {
    std::string file;
    const char* named;
  } cases[] = {
      {"Z=1,  chisq=0\r\n" + good + "\r\n" + good + good + "Z=2,  chisq=0\n" + good + "1.0 2.0\n" + good,
       "incomplete parameters for Z= 2 in ReadfeTable(): line 8 "},
      {"Z=1,  chisq=0\n" + good + good + good + "Z=2,  chisq=0\n" + good + " 1.0000",
       "incomplete parameters for Z= 2 in ReadfeTable(): line 7 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    std::ofstream("fparams.dat", std::ios::binary) << c.file;
    unload_fe_table();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(ReadfeTable(), 2);
    // f(0) = a1/b1 + a2/b2 + a3/b3 + c1 + c2 + c3 = 1/2 + 0 + 1/2 + 0 + 1 + 0 per good row.
    EXPECT_NEAR(fe_of_q2(1, 0), 2.0, 1e-12);
    EXPECT_EQ(fe_of_q2(2, 0), -1);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(c.named), std::string::npos) << out;
    unload_fe_table();
  }
}
