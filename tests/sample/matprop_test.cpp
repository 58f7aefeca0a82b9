// SPDX-License-Identifier: GPL-3.0-or-later
// Materials database: element symbols, file sections, pair look-up, defaults and Vegard mixing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "sample/matprop.h"

namespace {

// Binary mode writes the text byte for byte, so a CRLF or byte-order-mark variant reaches the
// reader unchanged.
void write_text(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

// Cubic entries hold a, C11, C12 and C44. Hexagonal entries hold a, c, C11, C12, C33, C13 and C44,
// the order the refusal messages below give.
const char* five_materials =
    "#CUBIC\n"
    "Ga As 5.6533 118.8 53.8 59.4\n"
    "Al As 5.6611 120.2 57.0 58.9\n"
    "In As 6.0583 83.29 45.26 39.59\n"
    "#HEXAGONAL\n"
    "Ga N 3.189 5.185 390.0 145.0 398.0 106.0 105.0\n"
    "Al N 3.112 4.982 396.0 137.0 373.0 108.0 116.0\n";

// Writes the text to m.txt, reads it, expects success and discards what the read printed.
matproplist read_quietly(const std::string& text) {
  write_text("m.txt", text);
  matproplist list;
  testing::internal::CaptureStdout();
  EXPECT_EQ(list.read_file("m.txt"), 0);
  testing::internal::GetCapturedStdout();
  return list;
}

std::string symbol_of(const elemento& e) {
  // Two symbol characters plus the terminating zero.
  char s[3];
  e.symbol(s);
  return s;
}

}  // namespace

TEST(Elemento, SymbolRules) {
  // set_symbol drops a trailing '_' or blank and a third letter. set_name keeps "N_" whole but
  // still cuts "Gax" to "Ga".
  struct Case { const char* text; const char* by_symbol; const char* by_name; } cases[] = {
      {"N_", "N", "N_"}, {"N ", "N", "N"}, {"Gax", "Ga", "Ga"}, {"C", "C", "C"}, {"Si", "Si", "Si"}};
  for (const Case& c : cases) {
    elemento a, b;
    a.set_symbol(c.text);
    b.set_name(c.text);
    EXPECT_EQ(symbol_of(a), c.by_symbol) << c.text;
    EXPECT_EQ(symbol_of(b), c.by_name) << c.text;
  }
  elemento e;
  e.set_symbol("Ga");
  // An empty symbol leaves the one set before in place.
  e.set_symbol("");
  EXPECT_EQ(symbol_of(e), "Ga");
  EXPECT_EQ(e.equals("Ga"), 1);
  // equals wants the whole symbol: neither a prefix nor a longer string counts.
  EXPECT_EQ(e.equals("G"), 0);
  EXPECT_EQ(e.equals("Gaa"), 0);
  EXPECT_FLOAT_EQ(e.weight, 1.0f);
}

TEST(MaterialsFile, SectionsGiveCountsAndHexagonalEntriesFollowCubicOnes) {
  // Capture starts before the read so that its console listing can be checked. Each entry prints
  // as its two symbols, and the switch to the hexagonal section prints its own line.
  testing::internal::CaptureStdout();
  write_text("m.txt", five_materials);
  matproplist list;
  ASSERT_EQ(list.read_file("m.txt"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Ga As \nAl As \nIn As \nhexagonal\nGa N \nAl N \n");
  EXPECT_EQ(list.total(), 5);
  EXPECT_EQ(list.cubic(), 3);
  EXPECT_EQ(list.hexagonal(), 2);
  // Hexagonal entries are numbered after all cubic ones, so GaN is index 3 and AlN is index 4.
  matprop gan = list.get(3);
  EXPECT_EQ(gan.type, 1);
  EXPECT_DOUBLE_EQ(gan.lattice_a(), 3.189);
  EXPECT_DOUBLE_EQ(gan.lattice_c(), 5.185);
  EXPECT_DOUBLE_EQ(gan.elastic_constant(4), 105.0);
  EXPECT_EQ(list.get(4).matches(gan.B, gan.B, 1), 0);
  matprop inas = list.get(2);
  EXPECT_EQ(inas.type, 0);
  EXPECT_DOUBLE_EQ(inas.elastic_constant(2), 39.59);
  // A cubic entry holds only three constants; an index past them reads 0.
  EXPECT_DOUBLE_EQ(inas.elastic_constant(5), 0.0);
}

TEST(MaterialsFile, FileWithoutHeadersIsAllCubic) {
  // Entries before any section header are taken as cubic.
  matproplist list = read_quietly("Ga As 5.6533 118.8 53.8 59.4\nSi Si 5.431 165.8 63.9 79.6\n");
  EXPECT_EQ(list.total(), 2);
  EXPECT_EQ(list.cubic(), 2);
  EXPECT_EQ(list.hexagonal(), 0);
  EXPECT_DOUBLE_EQ(list.get(1).lattice_a(), 5.431);
}

TEST(MaterialsFile, PairLookupInEitherOrderAndByType) {
  matproplist list = read_quietly(five_materials);
  // The pair is found with its symbols in either order, but only within the requested type; GaAs
  // is no hexagonal entry.
  EXPECT_EQ(list.find_pair("As", "Ga", 0), 0);
  EXPECT_EQ(list.find_pair("Ga", "As", 0), 0);
  EXPECT_EQ(list.find_pair("N", "Al", 1), 4);
  EXPECT_EQ(list.find_pair("Ga", "As", 1), -1);
  EXPECT_EQ(list.get(list.find_pair("Ga", "As", 0)).matches(list.get(0).B, list.get(0).A, 0), -1);

  matproplist cubic_only = read_quietly("Ga As 5.6533 118.8 53.8 59.4\n");
  // The pair exists, but only as a cubic entry, so the hexagonal search still finds nothing.
  EXPECT_EQ(cubic_only.find_pair("Ga", "As", 1), -1);
}

TEST(MaterialsFile, MissingPairGivesDefaultMaterial) {
  matproplist list = read_quietly(five_materials);
  // A pair that is not in the list yields a default material: lattice constant 0 and every elastic
  // constant 1.
  matprop none = list.get_pair("Zn", "Se", 0);
  EXPECT_DOUBLE_EQ(none.lattice_a(), 0.0);
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(none.elastic_constant(i), 1.0);
  // Without a lattice constant the compound strains nothing (it gave 1 + 3 (0 - 5.65) / 5.65 = -2,
  // and a c ratio of c / (1.6329 x 0) that put the atoms at -nan).
  EXPECT_DOUBLE_EQ(none.strained_factor(5.65), 1.0);
  const float pure[4] = {1, 0, 1, 0};
  // Neither CdSe nor any Cd or Se compound is in the list, so the mix is the default material and
  // strains nothing.
  const matprop cdse = list.mix("Cd", "Cd", "Se", "Se", pure, 1);
  EXPECT_DOUBLE_EQ(cdse.strained_factor(4.3), 1.0);
  EXPECT_DOUBLE_EQ(cdse.c_ratio_factor(4.3), 1.0);
  // An index past the end also gives the default material.
  EXPECT_DOUBLE_EQ(list.get(99).lattice_a(), 0.0);
}

TEST(MaterialsFile, VegardMixing) {
  matproplist list = read_quietly(five_materials);
  // The first two shares belong to the two species on one site, the last two to the other site.
  // With {1, 0, 1, 0} only GaAs takes part.
  const float pure[4] = {1, 0, 1, 0};
  matprop m = list.mix("Ga", "Al", "As", "P", pure, 0);
  matprop gaas = list.get(0);
  EXPECT_DOUBLE_EQ(m.lattice_a(), gaas.lattice_a());
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(m.elastic_constant(i), gaas.elastic_constant(i));
  // Ga0.5 Al0.5 As: the mean of the two arsenides.
  const float half[4] = {0.5f, 0.5f, 1, 0};
  matprop alga = list.mix("Ga", "Al", "As", "P", half, 0);
  // Vegard's rule: a = (5.6533 + 5.6611) / 2 = 5.6572.
  EXPECT_NEAR(alga.lattice_a(), (5.6533 + 5.6611) / 2, 1e-12);
  // A site partly vacant mixes the species it holds, each by its share of what is there: Ga 0.5
  // with the rest empty is GaAs (it gave half of GaAs's lattice constant), Ga 0.5 + Al 0.3 is
  // (0.5 GaAs + 0.3 AlAs) / 0.8.
  const float ga_half[4] = {0.5f, 0.0f, 1, 0};
  EXPECT_NEAR(list.mix("Ga", "Al", "As", "P", ga_half, 0).lattice_a(), 5.6533, 1e-12);
  const float ga_al[4] = {0.5f, 0.3f, 1, 0};
  // (2.82665 + 1.69833) / 0.8 ≈ 5.65623. The looser tolerance allows for 0.3f not being exact.
  EXPECT_NEAR(list.mix("Ga", "Al", "As", "P", ga_al, 0).lattice_a(), (0.5 * 5.6533 + 0.3 * 5.6611) / 0.8, 1e-7);
  // Hexagonal mixing also mixes c.
  const float gan_aln[4] = {0.25f, 0.75f, 1, 0};
  matprop h = list.mix("Ga", "Al", "N", "N", gan_aln, 1);
  EXPECT_EQ(h.type, 1);
  // 0.25 · 5.185 + 0.75 · 4.982 = 5.03275.
  EXPECT_NEAR(h.lattice_c(), 0.25 * 5.185 + 0.75 * 4.982, 1e-12);
}

TEST(MaterialsFile, ElasticQuantities) {
  matproplist list = read_quietly(five_materials);
  matprop gaas = list.get(0);
  const double c11 = 118.8, c12 = 53.8, c44 = 59.4;
  // For GaAs, (118.8 − 53.8) / 118.8 ≈ 0.5471 and 53.8 / 172.6 ≈ 0.3117.
  EXPECT_NEAR(gaas.anisotropy(), (c11 - c12) / (2 * c44), 1e-12);
  EXPECT_NEAR(gaas.poisson_ratio(), c12 / (c11 + c12), 1e-12);
  // d = 226.4 · 65 = 14716, so the first compliance is 172.6 / 14716 ≈ 0.011729.
  const double d = (c11 + 2 * c12) * (c11 - c12);
  EXPECT_NEAR(gaas.compliance(0), (c11 + c12) / d, 1e-15);
  EXPECT_NEAR(gaas.compliance(1), -c12 / d, 1e-15);
  EXPECT_NEAR(gaas.compliance(2), 1 / c44, 1e-15);
  // Cubic: 1 + (1 + 2 C12/C11) h.
  const double h = (5.6533 - 5.6) / 5.6;
  // h ≈ 0.009518, so the factor is 1 + 1.90572 · h ≈ 1.01814.
  EXPECT_NEAR(gaas.strained_factor(5.6), 1 + (1 + 2 * c12 / c11) * h, 1e-12);
  matprop gan = list.get(3);
  const double hh = (3.189 - 3.1) / 3.1;
  // Hexagonal entries use C13 / C33: h ≈ 0.02871, so the factor is 1 + 0.53266 · h ≈ 1.01529.
  EXPECT_NEAR(gan.strained_factor(3.1), 1 + 2 * (106.0 / 398.0) * hh, 1e-12);
  // 1.6329 is close to √(8/3), the ideal hexagonal c/a. GaN's ratio to it is ≈ 0.99571, and times
  // 3.189 / 3.1 it gives ≈ 1.02430.
  EXPECT_NEAR(gan.c_ratio_factor(3.1), (5.185 / (1.6329 * 3.189)) * (3.189 / 3.1), 1e-12);
}

// A name that cannot be opened as given is looked for in the folder named by DOZERU. A later file
// that opens nowhere returns -10 and leaves the list as it was.
TEST(MaterialsFile, FallsBackToSuiteFolderAndKeepsListWhenNothingOpens) {
  std::filesystem::create_directories("db");
  write_text("db/materials.txt", five_materials);
  // getenv gives null when the variable is unset, so an empty string is saved in that case.
  const std::string saved = std::getenv("DOZERU") ? std::getenv("DOZERU") : "";
  setenv("DOZERU", (std::filesystem::current_path() / "db").c_str(), 1);
  matproplist list;
  testing::internal::CaptureStdout();
  EXPECT_EQ(list.read_file("materials.txt"), 0);
  EXPECT_EQ(list.total(), 5);
  EXPECT_EQ(list.read_file("nothing.txt"), -10);
  testing::internal::GetCapturedStdout();
  setenv("DOZERU", saved.c_str(), 1);
  EXPECT_EQ(list.total(), 5);
  EXPECT_EQ(list.find_pair("In", "As", 0), 2);
}

TEST(MaterialsFile, OrdinaryVariantsReadWholeAndAMalformedEntryRefusesTheFileNamingItsLine) {
  std::string crlf;
  // Turns every '\n' into "\r\n".
  for (const char* c = five_materials; *c; ++c) crlf += *c == '\n' ? std::string("\r\n") : std::string(1, *c);
  const struct {
    const char* what;
    std::string text;
  } readable[] = {
      {"CRLF line ends", crlf},
      {"blank lines and no final line end",
       "#CUBIC\n\nGa As 5.6533 118.8 53.8 59.4\nAl As 5.6611 120.2 57.0 58.9\n\nIn As 6.0583 83.29 45.26 39.59\n"
       "\n#HEXAGONAL\n\nGa N 3.189 5.185 390.0 145.0 398.0 106.0 105.0\nAl N 3.112 4.982 396.0 137.0 373.0 108.0 116.0"},
      {"comment lines", std::string("# lattice constants in A, elastic constants in GPa\n") + five_materials +
                            "# phosphides next\n"},
      {"a UTF-8 byte order mark", std::string("\xEF\xBB\xBF") + five_materials},
  };
  for (const auto& c : readable) {
    SCOPED_TRACE(c.what);
    // Each ordinary variant must give the same five entries as the plain file.
    const matproplist list = read_quietly(c.text);
    EXPECT_EQ(list.total(), 5);
    EXPECT_EQ(list.cubic(), 3);
    EXPECT_EQ(list.hexagonal(), 2);
    EXPECT_DOUBLE_EQ(list.get_pair("Al", "N", 1).lattice_c(), 4.982);
    EXPECT_DOUBLE_EQ(list.get_pair("In", "As", 0).elastic_constant(2), 39.59);
  }
  // A line that is no entry is named and passed over; the good lines are the list. A file with no
  // good line is refused whole: the five materials read before stay.
  const struct {
    const char* text;
    // The part of the message that names the line and the fault; it is looked for both on the
    // console and in problems().
    const char* said;
    // How many entries the list holds afterwards; 0 means no line was good and the five read
    // before stay.
    int good;
  } refused[] = {
      {"#CUBIC\nGa As 5.6533 118.8 53.8 59.4\nAl As 5.65x33 120.2 57.0 58.9\n", "line 3: \"5.65x33\" is no number", 1},
      {"#CUBIC\nGa As 5.6533 118.8 53.8 59.4\nAl As 5.6611 120.2\n", "line 3: a cubic entry holds two symbols and 4", 1},
      {"#CUBIC\nGa As 5.6533 118.8 53.8 59.4\n#HEXAGONAL\nGa N 3.189 5.185 390.0\n",
       "line 4: a hexagonal entry holds two symbols and 7", 1},
      {"#CUBIC\nXx As 5.6533 118.8 53.8 59.4\n", "line 2: \"Xx\" names no element", 0},
      {"#CUBIC\nGa Asx 5.6533 118.8 53.8 59.4\n", "line 2: \"Asx\" names no element", 0},
      {"#CUBIC\nGa As 5.6533 1e40 53.8 59.4\n", "line 2: the elastic constant 1e+40 is outside -10000 to 10000 GPa", 0},
      {"#CUBIC\nGa As 5.6533e6 118.8 53.8 59.4\n", "line 2: the lattice constant 5653300 is outside 0 to 100 A", 0},
      {"#HEXAGONAL\nGa N 3.189 -5.185 390.0 145.0 398.0 106.0 105.0\n", "line 2: the lattice constant -5.185 is outside", 0},
      // Elastic constants of no stable crystal (Born's conditions) strain layers by 0/0 or the wrong way.
      {"#CUBIC\nIn As 6.0583 0 0 39.59\n", "line 2: the elastic constants C11 0, C12 0, C44 39.59 are not those of a stable crystal", 0},
      {"#CUBIC\nIn As 6.0583 -50 100 39.59\n", "line 2: the elastic constants C11 -50, C12 100, C44 39.59 are not those", 0},
      {"#CUBIC\nIn As 6.0583 83.29 45.26 -1\n", "line 2: the elastic constants C11 83.29, C12 45.26, C44 -1 are not those", 0},
      {"#HEXAGONAL\nGa N 3.189 5.185 390.0 145.0 398.0 400.0 105.0\n",
       "line 2: the elastic constants C11 390, C12 145, C33 398, C13 400, C44 105 are not those", 0},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.said);
    matproplist list = read_quietly(five_materials);
    write_text("bad.txt", c.text);
    testing::internal::CaptureStdout();
    // -11 signals a file with a malformed entry, whether or not other lines of it were taken.
    EXPECT_EQ(list.read_file("bad.txt"), -11);
    const std::string out = testing::internal::GetCapturedStdout();
    // The console message carries the file name as its prefix.
    EXPECT_NE(out.find(std::string("materials file bad.txt: ") + c.said), std::string::npos) << out;
    EXPECT_NE(list.problems().find(c.said), std::string::npos) << list.problems();
    EXPECT_EQ(list.total(), c.good > 0 ? c.good : 5);
  }
  matproplist list = read_quietly(five_materials);
  write_text("one_bad.txt", "#CUBIC\nGa As 5.6533 118.8 53.8 59.4\nAl As 5.65x33 120.2 57.0 58.9\n"
                            "In As 6.0583 83.29 45.26 39.59\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(list.read_file("one_bad.txt"), -11);
  testing::internal::GetCapturedStdout();
  // The good line after the bad one is still read: InAs keeps its C44 of 39.59.
  EXPECT_DOUBLE_EQ(list.get_pair("In", "As", 0).elastic_constant(2), 39.59);
}

// A list read again from an unchanged file prints the same lines; an edited file is read anew,
// also when only its contents changed at the same size.
TEST(MaterialsFile, RereadingFollowsEditsOfTheFile) {
  write_text("m.txt", five_materials);
  matproplist list;
  testing::internal::CaptureStdout();
  ASSERT_EQ(list.read_file("m.txt"), 0);
  const std::string first = testing::internal::GetCapturedStdout();
  testing::internal::CaptureStdout();
  ASSERT_EQ(list.read_file("m.txt"), 0);
  // Reading an unchanged file a second time prints the same listing and keeps five entries, not
  // ten.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), first);
  EXPECT_EQ(list.total(), 5);

  std::string edited = five_materials;
  // Six characters replace six, so the file size stays the same.
  edited.replace(edited.find("5.6533"), 6, "5.7000");
  write_text("m.txt", edited);
  // Same size: the modification time tells the edit.
  std::filesystem::last_write_time("m.txt", std::filesystem::last_write_time("m.txt") + std::chrono::seconds(2));
  testing::internal::CaptureStdout();
  ASSERT_EQ(list.read_file("m.txt"), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_DOUBLE_EQ(list.get(0).lattice_a(), 5.7);

  std::filesystem::remove("m.txt");
  // A failed read leaves the entries from the last good read.
  EXPECT_EQ(list.read_file("m.txt"), -10);  // the list is kept
  EXPECT_DOUBLE_EQ(list.get(0).lattice_a(), 5.7);
}

// Ga0.95 Mn0.05 As with no MnAs in the file: MnAs is named on the console and the mix is GaAs's
// (the weights found, taken in proportion), not 5 % of a compound of lattice constant 0 (which
// gave a = 5.3706 A and a 9.5 % compression on GaAs).
TEST(MaterialsFile, MissingCompoundIsNamedAndLeftOutOfTheMix) {
  matproplist list = read_quietly(five_materials);
  const float conc[4] = {0.95f, 0.05f, 1, 0};
  testing::internal::CaptureStdout();
  // Mn takes 0.05 of its site, but MnAs is missing. The remaining weight is rescaled, 0.95 / 0.95,
  // so the mix is GaAs. "xx" carries share 0 and is not needed.
  const matprop m = list.mix("Ga", "Mn", "As", "xx", conc, 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("compound Mn As"), std::string::npos) << out;
  EXPECT_NEAR(m.lattice_a(), 5.6533, 1e-6);  // concentrations are floats
  // On a GaAs lattice constant the mix is then unstrained.
  EXPECT_NEAR(m.strained_factor(5.6533), 1.0, 1e-6);
}

// The file's last line counts without a line break after it.
TEST(MaterialsFile, LastLineWithoutLineBreakIsRead) {
  matproplist list = read_quietly("Ga As 5.6533 118.8 53.8 59.4\nSi Si 5.431 165.8 63.9 79.6");
  EXPECT_EQ(list.total(), 2);
  // Si Si is looked up by pair rather than by position, since only its value is checked.
  EXPECT_DOUBLE_EQ(list.get(list.find_pair("Si", "Si", 0)).lattice_a(), 5.431);
}
