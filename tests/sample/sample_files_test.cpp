// SPDX-License-Identifier: GPL-3.0-or-later
// Sample files ".krk" and ".xyz", coordinate files of other programs, and the OpenSample/SaveSample engine.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "../support/paths.h"
#include "platform/headless/answers.h"
#include "sample/element_table.h"
#include "sample/sample_file_commands.h"
#include "sample/slicelist.h"
#include "test_helpers.h"

namespace {

// The supercell of the small fixtures: Si and O in a 5.43 A cube.
SliceList small_cell() {
  SliceList s;
  s.box = make_box(5.43, 5.43, 5.43, 1.3575);
  s.atoms = {make_atom("Si", 0, 0, 0, 0.076), make_atom("O ", 2.715, 1.3575, 4.0725, 0.5)};
  return s;
}

// A supercell that was read before, to check that failed reads leave it alone.
SliceList previous() {
  SliceList s = small_cell();
  s.name = "before";
  testing::internal::CaptureStdout();
  s.reslice(4);
  testing::internal::GetCapturedStdout();
  return s;
}

void expect_unchanged(const SliceList& s) {
  EXPECT_EQ(s.n_atoms(), 2);
  EXPECT_EQ(s.n_slices(), 4);
  EXPECT_EQ(s.name, "before");
}

template <class Fn>
std::string console_of(Fn fn) {
  testing::internal::CaptureStdout();
  fn();
  return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(SampleFiles, WrittenFilesMatchTheFormats) {
  SliceList s = small_cell();
  EXPECT_EQ(s.write_krk("out.krk"), 0);
  EXPECT_EQ(file_text("out.krk"), file_text(testpaths::fixtures("sample/small.krk")));
  EXPECT_EQ(s.name, "out.krk");
  EXPECT_EQ(s.write_xyz("out.xyz"), 0);
  EXPECT_EQ(file_text("out.xyz"), file_text(testpaths::fixtures("sample/small.xyz")));

  // Coordinates, limits and sizes all follow the axis permutation.
  s.box.perm[0] = 2;
  s.box.perm[1] = 0;
  s.box.perm[2] = 1;
  s.box.lim[0] = -1, s.box.lim[1] = -2, s.box.lim[2] = -3;
  s.box.size[0] = 6, s.box.size[1] = 7, s.box.size[2] = 8;
  s.write_krk("perm.krk");
  const std::string text = file_text("perm.krk");
  EXPECT_NE(text.find("  8  4.07250000  2.71500000  1.35750000  1.0  0.5000\n"), std::string::npos);
  EXPECT_EQ(text.substr(0, 83),
            "sl_th= 1.357500  lim= -3.000000 -1.000000 -2.000000\n    8.000000 6.000000 7.000000\n");
}

TEST(SampleFiles, UnknownSymbolsAreRefusedBeforeAnythingIsWritten) {
  SliceList s = small_cell();
  s.atoms.push_back(make_atom("xx", 1, 1, 1));
  for (const char* name : {"u.krk", "u.xyz"}) {
    marvitel::testing::respond_message(
        ui::mrOk, std::string("cannot write ") + name + ": atom 3 has the symbol \"xx\", which names no element");
    console_of([&] { EXPECT_EQ(std::string(name) == "u.krk" ? s.write_krk(name) : s.write_xyz(name), -1); });
    EXPECT_FALSE(std::filesystem::exists(name));
  }
}

TEST(SampleFiles, KrkRoundTripKeepsSymbolsPositionsAndDebyeWaller) {
  SliceList s;
  s.box = make_box(20, 21, 22, 2.2);
  s.box.lim[0] = -3;
  s.box.lim[2] = 1.5;
  char symbol[8];
  for (int i = 0; i < 60; i++) {
    symbol_from_z(1 + (i * 7) % 102, symbol);
    s.atoms.push_back(make_atom(symbol, -3 + i * 0.3123456789, 0.01 * i, 1.5 + 0.36 * i, 0.0123 * i, i % 2 ? 0.5 : 1.0));
  }
  s.write_krk("round.krk");
  std::filesystem::create_directory("sub");
  SliceList r;
  int result = 1;
  const std::string out = console_of([&] { result = r.read_krk("sub/../round.krk"); });
  ASSERT_EQ(result, 0);
  ASSERT_EQ(r.n_atoms(), 60);
  for (int i = 0; i < 60; i++) {
    EXPECT_STREQ(r.atom(i).symbol, s.atom(i).symbol);
    EXPECT_NEAR(r.atom(i).x, s.atom(i).x, 1e-8);
    EXPECT_NEAR(r.atom(i).y, s.atom(i).y, 1e-8);
    EXPECT_NEAR(r.atom(i).z, s.atom(i).z, 1e-8);
    EXPECT_NEAR(r.atom(i).dw, s.atom(i).dw, 5e-5);
    EXPECT_EQ(r.atom(i).occupancy, s.atom(i).occupancy);  // 0.5 for every odd atom, as written
  }
  EXPECT_EQ(r.partial, 1);
  EXPECT_EQ(r.name, "round.krk");
  EXPECT_DOUBLE_EQ(r.box.lim[0], -3);
  EXPECT_DOUBLE_EQ(r.box.size[2], 22);
  EXPECT_DOUBLE_EQ(r.box.th, 2.2);
  EXPECT_EQ(r.n_slices(), 10);
  EXPECT_NE(out.find(" memory for 64 atoms\n"), std::string::npos);  // 63 lines, plus one
  EXPECT_NE(out.find("0=H\n"), std::string::npos);
  EXPECT_NE(out.find("nread=60 point 3\n"), std::string::npos);
}

TEST(SampleFiles, KrkReaderVariants) {
  write_text("n.krk", "no box\n 4 5 6\n 6 1 2 3 1.0 0.1\n -1\n");
  SliceList n = previous();
  console_of([&] { EXPECT_EQ(n.read_krk("n.krk"), 0); });
  EXPECT_DOUBLE_EQ(n.box.th, 1.41);
  EXPECT_DOUBLE_EQ(n.box.lim[1], 0);
  EXPECT_DOUBLE_EQ(n.box.size[2], 6);
  EXPECT_EQ(n.n_slices(), 0);  // not sliced

  write_text("zero.krk",
             "sl_th= 0  lim= 1 2 3\n 4 5 6\n  0  9 9 9 1.0 0.1\nnot an atom\n\n  26  1 2 3 0.25 0.3\n  8 1 2 4 1 0.1\n -1\n");
  SliceList z;
  const std::string out = console_of([&] { EXPECT_EQ(z.read_krk("zero.krk"), 0); });
  EXPECT_DOUBLE_EQ(z.box.th, 1.0);
  EXPECT_DOUBLE_EQ(z.box.lim[2], 3);
  EXPECT_EQ(z.n_slices(), 6);
  ASSERT_EQ(z.n_atoms(), 2);
  EXPECT_STREQ(z.atom(0).symbol, "Fe");
  EXPECT_DOUBLE_EQ(z.atom(0).occupancy, 0.25);
  EXPECT_EQ(z.partial, 1);
  EXPECT_NE(out.find("partial\n\n"), std::string::npos);
}

TEST(SampleFiles, FailedReadsLeaveTheSupercellAsItWas) {
  using marvitel::testing::respond_message;
  SliceList s = previous();
  write_text("short.krk", "sl_th= 1  lim= 0 0 0\n 4 5 6\n 6 1 2 3 1.0 0.1\n");
  respond_message(ui::mrOk, "file short.krk ends early: the sample was not changed");
  std::string out = console_of([&] { EXPECT_EQ(s.read_krk("short.krk"), -1); });
  EXPECT_NE(out.find("nread=1 \n[guarda] file short.krk"), std::string::npos);
  expect_unchanged(s);

  write_text("nosizes.krk", "sl_th= 1  lim= 0 0 0\n 4 5\n -1\n");
  respond_message(ui::mrOk, "no box sizes in nosizes.krk");
  console_of([&] { EXPECT_EQ(s.read_krk("nosizes.krk"), -1); });
  expect_unchanged(s);

  // A thickness of 1e-9 A over a depth of 6 A asked for 6e9 slices (past the int range, then an
  // allocation that ended the program); a depth that is not a number asked for any count.
  // A depth that is no number ("nan") is no box size at all.
  for (const char* box : {"sl_th= 1e-9  lim= 0 0 0\n 4 5 6\n", "sl_th= 1  lim= 0 0 0\n 4 5 nan\n"}) {
    write_text("thin.krk", std::string(box) + " 6 1 2 3 1.0 0.1\n -1\n");
    respond_message(ui::mrOk, std::string(box).find("nan") != std::string::npos ? "no box sizes in thin.krk"
                                                                                  : "more than 100000 slices");
    console_of([&] { EXPECT_EQ(s.read_krk("thin.krk"), -1); });
    expect_unchanged(s);
  }

  // An atom line that cannot be read whole refuses the file naming the line: skipping it gave a
  // sample of 1 atom from a file of 3, and an atomic number of no element became the "xx" marker.
  const struct {
    const char* atoms;
    const char* message;
  } damaged[] = {
      {" 14 1 1 1 1 0\n 8 2.0 abc 2.0 1 0\n 8 3.0 3.0 3.0\n", "line 4 holds no position x y z"},
      {" 14 1 1 1 1 0\n 8 2.0 2.0 2.0 1 0\n 8 3.0 3.0\n", "line 5 holds no position x y z"},
      {" 14 1 1 1 abc 0\n", "line 3 holds an occupancy that is no number"},
      {" 14 1 1 1 1 x0.1\n", "line 3 holds a Debye-Waller value that is no number"},
      {" 999 1 1 1 1 0\n", "line 3 holds an atomic number of no element"},
  };
  for (const auto& d : damaged) {
    write_text("damaged.krk", std::string("sl_th= 1  lim= 0 0 0\n 4 5 6\n") + d.atoms + " -1\n");
    respond_message(ui::mrOk, std::string("damaged.krk: ") + d.message + "; the sample was not changed");
    console_of([&] { EXPECT_EQ(s.read_krk("damaged.krk"), -1) << d.message; });
    expect_unchanged(s);
  }
  // Files of other programs may end a line after the position.
  {
    SliceList t;
    write_text("short_lines.krk", "sl_th= 1  lim= 0 0 0\n 4 5 6\n 14 1 1 1\n 8 2 2 2 0.5\n -1\n");
    console_of([&] { EXPECT_EQ(t.read_krk("short_lines.krk"), 0); });
    ASSERT_EQ(t.n_atoms(), 2);
    EXPECT_EQ(t.atoms[0].occupancy, 1.0);
    EXPECT_EQ(t.atoms[1].occupancy, 0.5);
  }

  write_text("short.xyz", "5\ncomment\nSi 0 0 0\nSi 1 1 1\n");
  respond_message(ui::mrOk, "file short.xyz ends early");
  console_of([&] { EXPECT_EQ(s.read_coords("short.xyz", 0, 0, 0), -1); });
  expect_unchanged(s);

  respond_message(ui::mrOk, "cannot open missing.krk");
  respond_message(ui::mrOk, "cannot open missing.xyz");
  respond_message(ui::mrOk, "cannot write no/such/folder/x.krk");
  out = console_of([&] {
    EXPECT_EQ(s.read_krk("missing.krk"), -1);
    EXPECT_EQ(s.read_coords("missing.xyz", 0, 0, 0), -1);
    EXPECT_EQ(s.write_krk("no/such/folder/x.krk"), -1);
  });
  EXPECT_NE(out.find("[guarda] cannot write no/such/folder/x.krk\n"), std::string::npos);
  expect_unchanged(s);
}

TEST(SampleFiles, XyzRoundTripWithNoSkips) {
  SliceList s = small_cell();
  s.atoms.push_back(make_atom("Ga", -1.5, 7.25, 2, 0.3));
  s.write_xyz("round.xyz");
  SliceList r;
  console_of([&] { EXPECT_EQ(r.read_coords("round.xyz", 0, 0, 0), 0); });
  ASSERT_EQ(r.n_atoms(), 3);
  EXPECT_STREQ(r.atom(1).symbol, "O");
  EXPECT_STREQ(r.atom(2).symbol, "Ga");
  EXPECT_DOUBLE_EQ(r.atom(2).x, -1.5);
  EXPECT_DOUBLE_EQ(r.atom(1).z, 4.0725);
  // The box comes from the atoms.
  EXPECT_DOUBLE_EQ(r.box.lim[0], -1.5);
  EXPECT_DOUBLE_EQ(r.box.size[1], 7.25);
  EXPECT_EQ(r.name, "round.xyz");
}

TEST(SampleFiles, CoordinateColumnsAndUnits) {
  // Two tokens before the symbol, one between symbol and position, tabs and a header.
  write_text("cols.txt", "2 atoms\nskipped line\n1 a\tSi  q  0.1 0.2 0.3 extra\n2 b Ge q 1 2 0.3\n");
  const struct {
    int units;
    double factor;
  } cases[] = {{0, 1}, {1, 10}, {2, 10000}};
  for (const auto& c : cases) {
    SliceList s;
    console_of([&] { EXPECT_EQ(s.read_coords("cols.txt", c.units, 1, 2), 0); });
    ASSERT_EQ(s.n_atoms(), 2);
    EXPECT_STREQ(s.atom(0).symbol, "Si");
    EXPECT_DOUBLE_EQ(s.atom(0).y, 0.2 * c.factor);
    EXPECT_DOUBLE_EQ(s.atom(1).x, 1 * c.factor);
    EXPECT_DOUBLE_EQ(s.atom(1).z, 0.3 * c.factor);
  }
  // Without a count header the file simply ends after its atoms; long symbols are cut to 7.
  write_text("plain.txt", "Carbonium7 0 0 0\nSi 1 1 1\n");
  SliceList p;
  console_of([&] { EXPECT_EQ(p.read_coords("plain.txt", 0, 0, 0), 0); });
  ASSERT_EQ(p.n_atoms(), 2);
  EXPECT_STREQ(p.atom(0).symbol, "Carboni");
  EXPECT_GE(p.n_slices(), 1);
}

TEST(SampleFiles, CountHeader) {
  const struct {
    const char* text;
    int count;
  } headers[] = {{"12\nx\n", 12}, {"7 atoms\nx\n", 7}, {"Si 0 0 0\n", 0}, {"title\n", 0}, {"12\n", -1}, {"", -1},
                 {"0\nlim= 0 0 0\n", -2}};  // a header of 0 atoms
  for (const auto& h : headers) {
    write_text("h.txt", h.text);
    std::FILE* f = std::fopen("h.txt", "r");
    EXPECT_EQ(SliceList::read_count_header(f), h.count) << h.text;
    std::fclose(f);
  }
  EXPECT_EQ(leading_space_len(" \t x y"), 3);
  EXPECT_EQ(leading_token_len("abc\tdef"), 3);
  EXPECT_EQ(leading_token_len("abc"), 3);
}

TEST(SampleFiles, RealCoordinateFilesOfOtherPrograms) {
  const struct {
    const char* file;
    const char* symbol;
    int count;
    double last_z;
    double size_z;  // box along the beam: from the cell line, or from the atoms
  } cases[] = {{"realdata/xyz/Si_cluster.xyz", "Si", 16, 3.84, 7.68},
               {"realdata/xyz/SI100.XYZ", "Si", 8, 4.0725, 5.43},
               {"realdata/xyz/center_Au.xyz", "Au", 6, 10.0, 12.0}};
  for (const auto& c : cases) {
    SliceList s;
    int r = 1;
    console_of([&] { r = open_sample_file(s, testpaths::shared(c.file), sample_open_options{}); });
    ASSERT_EQ(r, 0) << c.file;
    ASSERT_EQ(s.n_atoms(), c.count) << c.file;
    for (const atom_& a : s.atoms) EXPECT_STREQ(a.symbol, c.symbol);
    EXPECT_NEAR(s.atoms.back().z, c.last_z, 1e-9) << c.file;
    EXPECT_NEAR(s.box.size[2], c.size_z, 1e-3) << c.file;
  }
  SliceList si;
  console_of([&] { open_sample_file(si, testpaths::shared("realdata/xyz/SI100.XYZ"), sample_open_options{}); });
  EXPECT_DOUBLE_EQ(si.atom(2).x, 1.3575);
  EXPECT_DOUBLE_EQ(si.atom(2).y, 4.0725);
  EXPECT_DOUBLE_EQ(si.atom(2).dw, 0.076);
  EXPECT_TRUE(is_numbered_layout(testpaths::shared("realdata/xyz/center_Au.xyz")));
  EXPECT_FALSE(is_numbered_layout(testpaths::shared("realdata/xyz/Si_cluster.xyz")));
}

TEST(SampleFiles, KindsByTheLastFourCharactersInAnyCase) {
  const struct {
    const char* name;
    sample_file_kind open, save;
  } cases[] = {{"a.krk", sample_file_kind::krk, sample_file_kind::krk},
               {"a.KRK", sample_file_kind::krk, sample_file_kind::krk},
               {"UP.AT", sample_file_kind::mactempas_at, sample_file_kind::mactempas_at},
               {"A.XYZ", sample_file_kind::coordinates, sample_file_kind::xyz},
               {"a.Ste", sample_file_kind::recipe, sample_file_kind::recipe},
               {"a.xyz", sample_file_kind::coordinates, sample_file_kind::xyz},
               {"a.xyq", sample_file_kind::coordinates, sample_file_kind::xyz},
               {"a.ste", sample_file_kind::recipe, sample_file_kind::recipe},
               {"a.sa1", sample_file_kind::recipe, sample_file_kind::recipe},
               {"a.txt", sample_file_kind::txt_cell, sample_file_kind::krk},
               {"cell.at", sample_file_kind::mactempas_at, sample_file_kind::mactempas_at},
               {"a.vff", sample_file_kind::vff, sample_file_kind::krk},
               {"a.vf0", sample_file_kind::vff, sample_file_kind::krk},
               {"sample", sample_file_kind::coordinates, sample_file_kind::krk}};
  for (const auto& c : cases) {
    EXPECT_EQ(open_sample_kind(c.name), c.open) << c.name;
    EXPECT_EQ(save_sample_kind(c.name), c.save) << c.name;
  }
}

TEST(SampleFiles, OpenAndSaveSampleCommands) {
  SliceList s = small_cell();
  EXPECT_EQ(save_sample_file(s, "a.xyw"), 0);
  EXPECT_EQ(file_text("a.xyw"), file_text(testpaths::fixtures("sample/small.xyz")));
  EXPECT_EQ(save_sample_file(s, "a.sample"), 0);
  EXPECT_EQ(file_text("a.sample"), file_text(testpaths::fixtures("sample/small.krk")));
  // Saved under a name of no known kind, the supercell reads back from that name.
  SliceList back;
  console_of([&] { EXPECT_EQ(open_sample_file(back, "a.sample", {}), 0); });
  ASSERT_EQ(back.n_atoms(), 2);
  EXPECT_STREQ(back.atom(1).symbol, "O");
  EXPECT_DOUBLE_EQ(back.atom(1).z, 4.0725);
  // A plain coordinate file whose comment line holds three numbers is not taken for that layout.
  write_text("cell.xyz", "2\n5.43 5.43 5.43\nSi 0 0 0\nO 2.715 1.3575 4.0725\n");
  EXPECT_FALSE(is_numbered_layout("cell.xyz"));
  SliceList plain;
  console_of([&] { EXPECT_EQ(open_sample_file(plain, "cell.xyz", {}), 0); });
  ASSERT_EQ(plain.n_atoms(), 2);
  EXPECT_STREQ(plain.atom(0).symbol, "Si");
  EXPECT_EQ(save_sample_file(s, "a.ste"), sample_kind_not_handled);
  EXPECT_EQ(open_sample_file(s, "a.vff", {}), sample_kind_not_handled);

  // A ".krk" file with shared sites: the limit box runs first, then the sites are grouped.
  write_text("shared.krk", "sl_th= 1  lim= 0 0 0\n 2 2 2\n 31 1 1 1 0.6 0.1\n 49 1 1 1 0.4 0.1\n 7 0.5 0.5 1.5 1 0.1\n 7 9 9 9 1 0.1\n -1\n");
  sample_open_options options;
  int trimmed_from = 0;
  options.limit_box = [&](SliceList& c) {
    trimmed_from = c.n_atoms();
    c.atoms.pop_back();
  };
  SliceList r;
  console_of([&] { EXPECT_EQ(open_sample_file(r, "shared.krk", options), 0); });
  EXPECT_EQ(trimmed_from, 4);
  ASSERT_EQ(r.n_atoms(), 2);
  EXPECT_STREQ(r.atom(0).symbol, "Ga");
  ASSERT_EQ(r.atom(0).n_alternatives(), 1);
  EXPECT_STREQ(r.atom(0).alternatives[0].symbol, "In");
  EXPECT_NEAR(r.atom(0).alternatives[0].occupancy, 0.4, 1e-12);
}

// A line that starts as an atom but whose position is no finite number refuses the file, naming the
// line, with or without a count; atomic numbers in place of symbols name their elements; a .krk
// atomic number that is not whole is refused (14.5 was read as Si).
TEST(SampleFiles, CoordinateAndKrkLinesThatDoNotReadRefuseTheFile) {
  using marvitel::testing::respond_message;
  const struct {
    const char* file;
    const char* text;
    const char* said;
  } refused[] = {
      {"counted.xyz", "3\ntitle\nSi 0 0 0\nSi 1 nan 1\nO 2 2 2\n", "counted.xyz: line 4 holds no position x y z"},
      {"plain.xyz", "Si 0 0 0\r\nSi 1 nan 1\r\nO 2 2 2\r\n", "plain.xyz: line 2 holds no position x y z"},
      {"lower.xyz", "2\ntitle\nsi 0 0 0\nO 1 1 1\n", "lower.xyz: line 3: \"si\" names no element"},
      {"half.krk", "sl_th= 1  lim= 0 0 0\n 4 5 6\n 14.5 1 1 1 1 0\n -1\n",
       "half.krk: line 3 holds an atomic number that is not a whole number"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.file);
    write_text(c.file, c.text);
    SliceList s = previous();
    respond_message(ui::mrOk, c.said);
    console_of([&] {
      EXPECT_EQ(std::string(c.file).find(".krk") != std::string::npos ? s.read_krk(c.file) : s.read_coords(c.file, 0, 0, 0),
                -1);
    });
    expect_unchanged(s);
  }
  // Atomic numbers as symbols, a comment line and a blank one, CRLF ends and no final line end.
  write_text("numbers.xyz", "2\r\ncell of SiO\r\n# silicon first\r\n\r\n14 0 0 0\r\n8 1.5 1.5 1.5");
  SliceList n;
  console_of([&] { EXPECT_EQ(n.read_coords("numbers.xyz", 0, 0, 0), 0); });
  ASSERT_EQ(n.n_atoms(), 2);
  EXPECT_STREQ(n.atom(0).symbol, "Si");
  EXPECT_STREQ(n.atom(1).symbol, "O");
  EXPECT_DOUBLE_EQ(n.atom(1).z, 1.5);
  // So the file saves: 2 atoms of Z 14 and 8.
  console_of([&] { EXPECT_EQ(n.write_krk("numbers.krk"), 0); });
  SliceList k;
  console_of([&] { EXPECT_EQ(k.read_krk("numbers.krk"), 0); });
  EXPECT_EQ(k.n_atoms(), 2);
}
