// SPDX-License-Identifier: GPL-3.0-or-later
// Every format the program both writes and reads, saved and opened again through the File menu:
// values, signs, occupancies and alternative species, cells, names and calibrations come back as
// they were written, or the writer refuses before it writes. File names are taken in any case.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../support/paths.h"
#include "image/image3D.h"
#include "menu_fixture.h"
#include "platform/headless/answers.h"
#include "platform/os/process.h"
#include "sample/reticolo.h"
#include "sample/slicelist.h"

namespace mt = marvitel::testing;
namespace fs = std::filesystem;
using menu_testing::MenuFixture;

namespace {

std::string text_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream b;
  b << in.rdbuf();
  return b.str();
}

atom_ make_atom(const char* symbol, double x, double y, double z, double occupancy, double dw = 0) {
  atom_ a;
  a.set_symbol(symbol);
  a.x = x;
  a.y = y;
  a.z = z;
  a.occupancy = occupancy;
  a.dw = dw;
  return a;
}

// What a python3 script prints (to a file: no shell), as a stream; empty when it fails.
std::istringstream python_answer(const std::string& script) {
  const std::string run = "import sys\nsys.stdout = open('python_answer.txt', 'w')\n" + script;
  if (os::run_program("/usr/bin/python3", {"-c", run}) != 0) return std::istringstream();
  return std::istringstream(text_of("python_answer.txt"));
}

std::string symbol_of(const atom_& a) {
  std::string s;
  for (const char* c = a.symbol; *c; ++c)
    if (*c != ' ') s.push_back(*c);
  return s;
}

class FileRoundTrip : public MenuFixture {
 protected:
  // Saves through SaveSample; a message box that should come is answered after the file dialog.
  std::string save_sample(const std::string& path, const std::string& message = "") {
    mt::respond_save_file(path);
    if (!message.empty()) mt::respond_message(ui::mrOk, message);
    ::testing::internal::CaptureStdout();
    form->save1Click(nullptr);
    return ::testing::internal::GetCapturedStdout();
  }
  std::string open_sample(const std::string& path, const std::string& message = "") {
    mt::respond_open_file(path);
    if (!message.empty()) mt::respond_message(ui::mrOk, message);
    ::testing::internal::CaptureStdout();
    form->Open1Click(nullptr);
    return ::testing::internal::GetCapturedStdout();
  }
  std::string click(void (TForm1::*handler)(ui::Component*)) {
    ::testing::internal::CaptureStdout();
    (form->*handler)(nullptr);
    return ::testing::internal::GetCapturedStdout();
  }
  SliceList& cell() { return form->edit_supercell(); }
};

// A supercell of a shared site (Ga 0.7 with Al 0.3), a half-occupied O and a full Si with a
// Debye-Waller value, in a cell a = 4, b = 5, c = 6 A with the angle beta (monoclinic at 100
// degrees; rows the cell vectors, as a cell expansion leaves them: the box sizes are the diagonal).
void monoclinic_sample(SliceList& s, double beta_degrees = 100) {
  const double beta = beta_degrees * 3.14159265358979323846 / 180.0;
  s.atoms.clear();
  s.box = geom_();
  const double rows[3][3] = {{4, 0, 0}, {0, 5, 0}, {beta_degrees == 90 ? 0 : 6 * std::cos(beta), 0, 6 * std::sin(beta)}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s.box.cell.m[i][j] = rows[i][j];
  for (int i = 0; i < 3; ++i) s.box.size[i] = rows[i][i];
  s.box.th = s.box.size[2];
  // Cartesian positions of fractions (0.1, 0.2, 0.3), (0.4, 0.6, 0.7) and (0.5, 0.5, 0.5).
  const auto at = [&](double f0, double f1, double f2, int k) {
    return f0 * rows[0][k] + f1 * rows[1][k] + f2 * rows[2][k];
  };
  atom_ ga = make_atom("Ga", at(0.1, 0.2, 0.3, 0), at(0.1, 0.2, 0.3, 1), at(0.1, 0.2, 0.3, 2), 0.7, 0.01);
  ga.alternatives.push_back(make_atom("Al", ga.x, ga.y, ga.z, 0.3, 0.02));
  s.atoms.push_back(ga);
  s.atoms.push_back(make_atom("O", at(0.4, 0.6, 0.7, 0), at(0.4, 0.6, 0.7, 1), at(0.4, 0.6, 0.7, 2), 0.5, 0.03));
  s.atoms.push_back(make_atom("Si", at(0.5, 0.5, 0.5, 0), at(0.5, 0.5, 0.5, 1), at(0.5, 0.5, 0.5, 2), 1.0, 0.0123));
  s.reslice(1);
}

TEST_F(FileRoundTrip, SampleFilesKeepOccupanciesAlternativesDebyeWallerAndTheCell) {
  form->param_table.set(135, 1.0f);  // the supercell is the sample (".at" writes it, not the recipe)
  form->edit_options().setCR1 = 0;
  // Distances within the cell and to the periodic image along c, numpy with the cell rows above:
  // beta = 100: |p(O) - p(Ga)| = 3.1937104591, |p(Ga) + c - p(O)| = 4.4609775 (an orthogonal box
  // in its place gives 4.1451996); beta = 90: 3.3466401061 and 4.2895221179.
  const struct {
    const char* file;
    double beta;
    double position_tolerance;  // .krk writes 8 decimals, .at 6 decimals of a fraction
    double inside, across_c;
  } cases[] = {{"s.krk", 90, 1e-7, 3.3466401061, 4.2895221179},
               {"S.KRK", 90, 1e-7, 3.3466401061, 4.2895221179},
               {"m.at", 100, 1e-5, 3.1937104591, 4.4609775},
               {"M.AT", 100, 1e-5, 3.1937104591, 4.4609775}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    monoclinic_sample(cell(), c.beta);
    const SliceList written = cell();
    save_sample(c.file);
    cell().atoms.clear();
    open_sample(c.file);
    ASSERT_EQ(cell().n_atoms(), 3);
    // The atoms in the order written (the .at file groups them by element: Ga, O, Si).
    const atom_* ga = nullptr;
    const atom_* o = nullptr;
    const atom_* si = nullptr;
    for (const atom_& a : cell().atoms) {
      const std::string s = symbol_of(a);
      (s == "Ga" ? ga : s == "O" ? o : si) = &a;
    }
    ASSERT_TRUE(ga && o && si);
    // Occupancies, the other species of the shared site and each atom's own Debye-Waller value
    // (0.0123 A for Si, not its element's tabulated one), as they were set above.
    EXPECT_DOUBLE_EQ(ga->occupancy, 0.7);
    ASSERT_EQ(ga->n_alternatives(), 1);
    EXPECT_EQ(symbol_of(ga->alternatives[0]), "Al");
    EXPECT_NEAR(ga->alternatives[0].occupancy, 0.3, 1e-12);
    EXPECT_DOUBLE_EQ(o->occupancy, 0.5);
    EXPECT_DOUBLE_EQ(si->occupancy, 1.0);
    EXPECT_NEAR(si->dw, 0.0123, 1e-12);
    EXPECT_NEAR(ga->dw, 0.01, 1e-12);
    EXPECT_NEAR(ga->alternatives[0].dw, 0.02, 1e-12);
    EXPECT_NEAR(o->dw, 0.03, 1e-12);
    EXPECT_NEAR(ga->x, written.atoms[0].x, c.position_tolerance);
    EXPECT_NEAR(o->z, written.atoms[1].z, c.position_tolerance);
    const auto distance = [](double dx, double dy, double dz) { return std::sqrt(dx * dx + dy * dy + dz * dz); };
    EXPECT_NEAR(distance(o->x - ga->x, o->y - ga->y, o->z - ga->z), c.inside, 1e-4);
    const mat3D& m = cell().box.cell;
    EXPECT_NEAR(distance(ga->x + m.m[2][0] - o->x, ga->y + m.m[2][1] - o->y, ga->z + m.m[2][2] - o->z), c.across_c,
                1e-4);
  }
  // The .at file's cell line holds the lengths and the angles alpha, beta, gamma; the column after
  // an atom's position is its own B = 8 pi^2 u^2 (numpy: 0.0119453796 A^2 for Si's u = 0.0123 A).
  const std::string at = text_of("m.at");
  EXPECT_NE(at.find("4.000000 5.000000 6.000000 90.000000 100.000000 90.000000\n"), std::string::npos);
  const size_t si_line = at.find(" Si ");
  ASSERT_NE(si_line, std::string::npos);
  std::istringstream si_fields(at.substr(si_line, at.find('\n', si_line) - si_line));
  std::string symbol;
  double f[3] = {0, 0, 0}, b = 0, occupancy = 0;
  si_fields >> symbol >> f[0] >> f[1] >> f[2] >> b >> occupancy;
  EXPECT_NEAR(b, 0.0119453796, 1e-9);
  EXPECT_EQ(occupancy, 1);

  // A .krk file holds a rectangular box only: the monoclinic cell is refused before anything is
  // written, and the supercell keeps its cell (its c row still reaches 4.4609775 A).
  monoclinic_sample(cell(), 100);
  save_sample("mono.krk", "cannot write mono.krk: a .krk file holds a rectangular box, and this supercell repeats "
                          "along a cell with the angles 90 100 90");
  EXPECT_FALSE(fs::exists("mono.krk"));
  EXPECT_NEAR(cell().box.cell.m[2][0], 6 * std::cos(100 * 3.14159265358979323846 / 180), 1e-12);
}

TEST_F(FileRoundTrip, XyzKeepsItsHeaderAndRefusesWhatItCannotHold) {
  // Shared and partial sites have no place in a .xyz file: refused, nothing written.
  monoclinic_sample(cell());
  save_sample("p.xyz", "is a partly occupied or shared site, which a .xyz file cannot hold");
  EXPECT_FALSE(fs::exists("p.xyz"));

  // Axes shown permuted: the coordinates and the "lim=" box follow the same permutation.
  cell().atoms.clear();
  cell().atoms.push_back(make_atom("Si", 1, 2, 3, 1));
  cell().atoms.push_back(make_atom("O", 4, 5, 6, 1));
  cell().box = geom_();
  const double lim[3] = {0.5, 1.5, 2.5}, size[3] = {10, 20, 30};
  for (int i = 0; i < 3; ++i) {
    cell().box.lim[i] = lim[i];
    cell().box.size[i] = size[i];
  }
  cell().box.perm[0] = 2;
  cell().box.perm[1] = 0;
  cell().box.perm[2] = 1;
  save_sample("A.XYZ");
  const std::string text = text_of("A.XYZ");
  EXPECT_EQ(text.rfind("2\nlim= 2.500000 0.500000 1.500000 --    30.000000 10.000000 20.000000\n", 0), 0u) << text;
  open_sample("A.XYZ");
  ASSERT_EQ(cell().n_atoms(), 2);
  EXPECT_EQ(symbol_of(cell().atom(1)), "O");
  EXPECT_DOUBLE_EQ(cell().atom(1).x, 6);  // z shown first
  EXPECT_DOUBLE_EQ(cell().atom(1).y, 4);
  // The "lim=" line is the box read back (where the two atoms' extremes gave 3 x 3 x 3).
  const double lim_back[3] = {2.5, 0.5, 1.5}, size_back[3] = {30, 10, 20};
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(cell().box.lim[i], lim_back[i]);
    EXPECT_DOUBLE_EQ(cell().box.size[i], size_back[i]);
  }
  EXPECT_EQ(cell().box.perm[0], 0);

  // No atom: the writer refuses; a file announcing 0 atoms opens as none, not as an atom "lim=".
  const SliceList kept = cell();
  cell().atoms.clear();
  save_sample("none.xyz", "cannot write none.xyz: the sample holds no atom");
  EXPECT_FALSE(fs::exists("none.xyz"));
  cell() = kept;
  std::ofstream("zero.xyz") << "0\nlim= 0 0 0 --    1 1 1\n";
  open_sample("zero.xyz", "cannot open zero.xyz: it holds no atom; the sample is unchanged");
  EXPECT_EQ(cell().n_atoms(), 2);

  // A symbol that names no element cannot go into a .krk file (atomic numbers only): refused.
  cell().atoms[0].set_symbol("Qq");
  save_sample("q.krk", "has the symbol \"Qq\", which names no element; nothing was written");
  EXPECT_FALSE(fs::exists("q.krk"));
}

// A 5 x 7 image of 0.3 x 0.7 A pixels (extents 1.5 x 4.9 A).
immagini test_image(const std::function<float(int, int)>& value) {
  immagini image(5, 7, 1);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 7; ++j) image.re[i][j] = value(i, j);
  image.set_name("original");
  image.set_size(1.5, 4.9);
  return image;
}

TEST_F(FileRoundTrip, ImageFilesKeepValuesSignsAndCalibration) {
  const auto signed_values = [](int i, int j) { return -3.25f + 1.5f * i - 0.75f * j; };
  const auto counts = [](int i, int j) { return static_cast<float>(100 * i + 13 * j); };  // 0 .. 478
  struct Case {
    const char* file;
    bool t32;           // Save Image as t32 / Open Image t32, else Save Image / OpenExpImage
    int tifbyt, raw_format, eqmode;
    std::function<float(int, int)> value;
    std::function<void()> answer;           // the raw-file dialog of OpenExpImage
    std::function<float(float)> expected;   // what comes back of a value
    bool calibrated;                        // the format holds the pixel sizes
  };
  const auto raw_dialog = [](const char* n_byte, std::vector<int> checks) {
    return [n_byte, checks] { MenuFixture::answer({"7", "5", "0", n_byte}, checks); };
  };
  const auto same = [](float v) { return v; };
  const Case cases[] = {
      {"t.tif", true, 16, 2, 0, signed_values, nullptr, same, true},
      {"T.TIF", true, 16, 2, 0, signed_values, nullptr, same, true},
      {"i16.tif", false, 16, 2, 0, counts, nullptr, same, true},
      {"i8.TIF", false, 8, 2, 0, [](int i, int j) { return static_cast<float>(40 * i + 7 * j); }, nullptr, same, true},
      {"m.txt", false, 16, 2, 0, signed_values, raw_dialog("4", {-1, 0, 1, 0}), same, false},
      {"m.DAT", false, 16, 2, 0, signed_values, raw_dialog("4", {-1, 0, 1, 0}), same, false},
      {"f.raw", false, 16, 2, 0, signed_values, raw_dialog("4", {0, 0, 0, 1}), same, false},
      {"u16.raw", false, 16, 0, 0, counts, raw_dialog("2", {1, 0, 0, 0}), same, false},
      // Scaled to the maximum: the nearest integer of v / 478 x 32512 (478 is the largest value).
      {"s16.raw", false, 16, 0, 1, counts, raw_dialog("2", {1, 0, 0, 0}),
       [](float v) { return std::floor(v / 478.0f * 32512.0f + 0.5f); }, false},
      {"d.dm3", false, 16, 2, 0, signed_values, nullptr, same, true},
      {"D.DM3", false, 16, 2, 0, signed_values, nullptr, same, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    form->edit_options().tifbyt = c.tifbyt;
    form->edit_options().raw_format = c.raw_format;
    form->edit_options().eqmode = c.eqmode;
    form->archive.add_image(test_image(c.value));
    mt::respond_save_file(c.file);
    click(c.t32 ? &TForm1::SaveImage1Click : &TForm1::saveImage2Click);
    ASSERT_TRUE(fs::exists(c.file));
    const int before = form->archive.count();
    mt::respond_open_files({c.file});
    if (c.answer) c.answer();
    click(c.t32 ? &TForm1::Opensimimage1Click : &TForm1::OpenExpImage1Click);
    ASSERT_EQ(form->archive.count(), before + 1);
    const immagini& back = arg1();
    ASSERT_EQ(back.nx, 5);
    ASSERT_EQ(back.ny, 7);
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 7; ++j) ASSERT_FLOAT_EQ(back.re[i][j], c.expected(c.value(i, j))) << i << "," << j;
    if (c.calibrated) {
      EXPECT_NEAR(back.size_x, 1.5, 1.5e-6);
      EXPECT_NEAR(back.size_y, 4.9, 4.9e-6);
    }
  }
}

TEST_F(FileRoundTrip, T32KeepsReciprocalUnitsAndComplexPlanes) {
  immagini image(4, 6, 2);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 6; ++j) {
      image.re[i][j] = 0.5f * i - j;
      image.im[i][j] = -2.0f + i * j;
    }
  image.set_size(2.0, 0.75);  // 0.5 x 0.125 1/A per pixel
  std::strcpy(image.unit_x, "1/A");
  std::strcpy(image.unit_y, "1/A");
  form->archive.add_image(image);
  mt::respond_save_file("k.tif");
  click(&TForm1::SaveImage1Click);
  mt::respond_open_files({"k.tif"});
  click(&TForm1::Opensimimage1Click);
  const immagini& back = arg1();
  ASSERT_EQ(back.type, 2);
  EXPECT_STREQ(back.unit_x, "1/A");
  EXPECT_STREQ(back.unit_y, "1/A");
  EXPECT_NEAR(back.size_x, 2.0, 1e-6);
  EXPECT_NEAR(back.size_y, 0.75, 1e-6);
  EXPECT_FLOAT_EQ(back.re[3][5], -3.5f);
  EXPECT_FLOAT_EQ(back.im[3][5], 13.0f);
  // The float directory's resolutions follow the pixels: 0.5 along x (the width), 0.125 along y,
  // so YResolution / XResolution = 0.5 / 0.125 = 4 (the numerators over a common denominator).
  // tifffile reads XResolution (199, 100) and YResolution (799, 100) of the second page.
  long x = 0, y = 0;
  if (python_answer("import tifffile\np = tifffile.TiffFile('k.tif').pages[1]\n"
                    "print(p.tags['XResolution'].value[0], p.tags['YResolution'].value[0])\n") >> x >> y) {
    EXPECT_EQ(x, 8 * 25 - 1);  // 25 x the stacked width 8, less one
    EXPECT_EQ(y, 4 * 8 * 25 - 1);
  }
}

TEST_F(FileRoundTrip, Integer16BitTiffCalibrationReadsAlikeInTifffile) {
  form->edit_options().tifbyt = 16;
  form->edit_options().eqmode = 0;
  form->archive.add_image(test_image([](int i, int j) { return static_cast<float>(i + j); }));
  mt::respond_save_file("cal.tif");
  click(&TForm1::saveImage2Click);
  // tifffile: ResolutionUnit 3 (centimetre) and the resolutions in pixels per centimetre; a pixel of
  // 0.7 A along the width is 1e8 / 0.7 = 142857142.9 per cm, of 0.3 A along the length 333333333.3.
  int unit = 0;
  double along_width = 0, along_length = 0;
  if (!(python_answer("import tifffile\np = tifffile.TiffFile('cal.tif').pages[0]\n"
                      "x = p.tags['XResolution'].value\ny = p.tags['YResolution'].value\n"
                      "print(int(p.tags['ResolutionUnit'].value), 1e8 * x[1] / x[0], 1e8 * y[1] / y[0])\n") >>
        unit >> along_width >> along_length))
    GTEST_SKIP() << "python3 with tifffile is not available";
  EXPECT_EQ(unit, 3);
  EXPECT_NEAR(along_width, 0.7, 1e-8);
  EXPECT_NEAR(along_length, 0.3, 1e-8);
}

TEST_F(FileRoundTrip, StackWithHeaderKeepsItsCalibrationAndOpensUnderACapitalEnding) {
  image3D stack;
  for (int k = 0; k < 2; ++k) {
    immagini slice(10, 45, 1);
    for (int i = 0; i < 10; ++i)
      for (int j = 0; j < 45; ++j) slice.re[i][j] = static_cast<float>(k * 1000 + i * 45 + j) - 7.5f;
    slice.set_size(10.0, 45.0 * 0.4);  // 1 x 0.4 A pixels
    stack.add_image(slice);
  }
  stack.equalise_sizes();
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(stack.write_bin("stack.BIH", 1, 1), 0);
  image3D back;
  const int dims[3] = {0, 0, 0};
  ASSERT_EQ(back.read_bin("stack.BIH", dims, 1), 0);
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(back.slices(), 2);
  const immagini& second = back.get_image(2);
  EXPECT_DOUBLE_EQ(second.size_x, 10.0);
  EXPECT_NEAR(second.size_y, 18.0, 1e-5);
  EXPECT_FLOAT_EQ(second.re[9][44], 1000 + 9 * 45 + 44 - 7.5f);
}

TEST_F(FileRoundTrip, CapitalEndingsPickTheirReadersAndWriters) {
  // Save Image "RT.BMP" writes a bitmap, not raw data.
  form->archive.add_image(test_image([](int i, int j) { return static_cast<float>(i * j); }));
  mt::respond_save_file("RT.BMP");
  click(&TForm1::saveImage2Click);
  EXPECT_EQ(text_of("RT.BMP").substr(0, 2), "BM");
  // OpenSample "UP.AT" reads the crystal file (not three junk atoms of a coordinate list).
  form->param_table.set(135, 1.0f);
  monoclinic_sample(cell());
  save_sample("up.at");
  fs::rename("up.at", "UP.AT");
  cell().atoms.clear();
  open_sample("UP.AT");
  EXPECT_EQ(cell().n_atoms(), 3);
  // OpenCells "UPPER.CIF" reads the cell (the unit-cell generator it then shows is closed).
  std::ofstream("UPPER.CIF") << "data_b\n_symmetry_space_group_name_H-M 'P m -3 m'\n_cell_length_a 4.006\n"
                                "_cell_length_b 4.006\n_cell_length_c 4.006\n_cell_angle_alpha 90\n"
                                "_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_label\n"
                                "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                                "Ba 0.5 0.5 0.5\nTi 0.0 0.0 0.0\nO 0.5 0.0 0.0\n";
  Form1 = form;
  mt::respond_open_file("UPPER.CIF");
  mt::respond_modal("UC_GEN", [](ui::Form&) {}, ui::mrCancel);
  click(&TForm1::OpenCells1Click);
  EXPECT_NEAR(form->crystal_cell.a, 4.006, 1e-6);
  EXPECT_EQ(form->crystal_cell.n_atoms, 5);  // Ba, Ti and three O of the cubic perovskite
  // import DALI "k.ASK" reads the values.
  std::ofstream("k.ASK") << "header\n2\nignored\n1 2 3.5\n4 5 6.5\n";
  mt::respond_open_file("k.ASK");
  click(&TForm1::importDALI1Click);
  EXPECT_EQ(form->point_image.count, 2);
  // An ending the command does not read is named, not passed over.
  std::ofstream("k.dat") << "1\n";
  mt::respond_open_file("k.dat");
  mt::respond_message(ui::mrOk, "cannot read k.dat: the name must end in .ask or .asc");
  click(&TForm1::importDALI1Click);
}

}  // namespace

namespace {

// A layered recipe with a vacant site ("xx") as a crystal file: the atom count is of the lines
// written (3 of the 4 sites), so OpenSample reads it back (a count of 4 made its reader refuse it).
TEST_F(FileRoundTrip, CrystalFileOfARecipeWithAVacancyReopens) {
  form->sample_recipe.lattice.copy_from(builtin_lattice(0));
  form->sample_recipe.set_cell_text("Ga As Ga xx ", 0);
  form->param_table.set(7, 5.6533f);
  form->param_table.set(135, 0.0f);  // the recipe is the sample
  form->edit_options().setCR1 = 0;
  save_sample("v.at");
  EXPECT_NE(text_of("v.at").find("\n3 2\n"), std::string::npos) << text_of("v.at");
  cell().atoms.clear();
  open_sample("v.at");
  EXPECT_EQ(cell().n_atoms(), 3);
}

}  // namespace

namespace {

// Axes in nm, um, 1/nm, mrad and rad, saved and opened again through the File menu. A format with a
// place for the unit keeps it (T32, DM3, .bih); the integer TIFF holds lengths only, in centimetres,
// so nm and um come back in A (1 nm = 10 A, 1 um = 1e4 A) and a reciprocal or angular axis is named
// on the console as not kept. The extents are the written ones converted by those closed factors.
TEST_F(FileRoundTrip, ImageFilesKeepOrConvertTheirAxisUnits) {
  enum format { t32, tiff16, tiff8, dm3 };
  const struct {
    const char* file;
    format kind;
    const char *unit_x, *unit_y;          // written, for the extents 1.5 x 4.9
    const char *back_x, *back_y;          // read back
    double extent_x, extent_y;            // read back
  } cases[] = {
      {"nm.tif", t32, "nm", "nm", "nm", "nm", 1.5, 4.9},
      {"mrad.tif", t32, "mrad", "mrad", "mrad", "mrad", 1.5, 4.9},
      {"mixed.tif", t32, "rad", "A", "rad", "A", 1.5, 4.9},
      {"n16.tif", tiff16, "nm", "nm", "A", "A", 15, 49},
      {"n8.tif", tiff8, "nm", "nm", "A", "A", 15, 49},
      {"u16.tif", tiff16, "um", "um", "A", "A", 15000, 49000},
      {"n.dm3", dm3, "nm", "nm", "A", "A", 15, 49},
      {"k.dm3", dm3, "1/nm", "1/nm", "1/A", "1/A", 0.15, 0.49},
      {"m.dm3", dm3, "mrad", "mrad", "mrad", "mrad", 1.5, 4.9},
      {"mixed.dm3", dm3, "rad", "nm", "rad", "A", 1.5, 49},
  };
  form->edit_options().eqmode = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    immagini image = test_image([](int i, int j) { return static_cast<float>(20 * i + 3 * j); });
    std::strcpy(image.unit_x, c.unit_x);
    std::strcpy(image.unit_y, c.unit_y);
    form->edit_options().tifbyt = c.kind == tiff8 ? 8 : 16;
    form->archive.add_image(image);
    mt::respond_save_file(c.file);
    click(c.kind == t32 ? &TForm1::SaveImage1Click : &TForm1::saveImage2Click);
    const int before = form->archive.count();
    mt::respond_open_files({c.file});
    click(c.kind == t32 ? &TForm1::Opensimimage1Click : &TForm1::OpenExpImage1Click);
    ASSERT_EQ(form->archive.count(), before + 1);
    const immagini& back = arg1();
    EXPECT_STREQ(back.unit_x, c.back_x);
    EXPECT_STREQ(back.unit_y, c.back_y);
    EXPECT_NEAR(back.size_x, c.extent_x, c.extent_x * 1e-6);
    EXPECT_NEAR(back.size_y, c.extent_y, c.extent_y * 1e-6);
    EXPECT_FLOAT_EQ(back.re[4][6], 98.0f);
  }
  // Pixels of 3 x 7 um (15 x 49 um over 5 x 7) are a coarse microscope calibration, not a printing
  // resolution (600 dpi is 42 um): they come back as 150000 x 490000 A.
  {
    immagini coarse = test_image([](int i, int j) { return static_cast<float>(20 * i + 3 * j); });
    coarse.set_size(15, 49);
    std::strcpy(coarse.unit_x, "um");
    std::strcpy(coarse.unit_y, "um");
    form->edit_options().tifbyt = 16;
    form->archive.add_image(coarse);
    mt::respond_save_file("coarse.tif");
    click(&TForm1::saveImage2Click);
    mt::respond_open_files({"coarse.tif"});
    click(&TForm1::OpenExpImage1Click);
    EXPECT_STREQ(arg1().unit_x, "A");
    EXPECT_NEAR(arg1().size_x, 150000, 1e-2);
    EXPECT_NEAR(arg1().size_y, 490000, 1e-2);
  }
  // HyperSpy reads the mixed DM3 file's axes alike: x (the 7 columns) 0.7 nm a pixel, y (the 5
  // rows) 0.3 rad a pixel.
  std::istringstream axes = python_answer(
      "import hyperspy.api as hs\ns = hs.load('mixed.dm3')\n"
      "for a in s.axes_manager.signal_axes: print(a.size, repr(float(a.scale)), a.units)\n");
  int size_x = 0, size_y = 0;
  double scale_x = 0, scale_y = 0;
  std::string units_x, units_y;
  if (axes >> size_x >> scale_x >> units_x >> size_y >> scale_y >> units_y) {
    EXPECT_EQ(size_x, 7);
    EXPECT_NEAR(scale_x, 0.7, 1e-6);
    EXPECT_EQ(units_x, "nm");
    EXPECT_EQ(size_y, 5);
    EXPECT_NEAR(scale_y, 0.3, 1e-6);
    EXPECT_EQ(units_y, "rad");
  }
  // A reciprocal axis has no place in an integer TIFF file: the writer says so.
  immagini reciprocal = test_image([](int i, int j) { return static_cast<float>(i + j); });
  std::strcpy(reciprocal.unit_x, "1/A");
  std::strcpy(reciprocal.unit_y, "1/A");
  form->archive.add_image(reciprocal);
  mt::respond_save_file("k16.tif");
  EXPECT_NE(click(&TForm1::saveImage2Click).find("the calibration in \"1/A\" x \"1/A\" is not kept"),
            std::string::npos);

  // A stack with a header keeps each axis's unit.
  image3D stack;
  immagini slice = test_image([](int i, int j) { return static_cast<float>(i - j); });
  std::strcpy(slice.unit_x, "mrad");
  std::strcpy(slice.unit_y, "nm");
  stack.add_image(slice);
  stack.equalise_sizes();
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(stack.write_bin("units.bih", 1, 1), 0);
  image3D back;
  const int dims[3] = {0, 0, 0};
  ASSERT_EQ(back.read_bin("units.bih", dims, 1), 0);
  ::testing::internal::GetCapturedStdout();
  const immagini& first = back.get_image(1);
  EXPECT_STREQ(first.unit_x, "mrad");
  EXPECT_STREQ(first.unit_y, "nm");
  EXPECT_NEAR(first.size_x, 1.5, 1e-6);
  EXPECT_NEAR(first.size_y, 4.9, 1e-5);
}

// Integer files take the nearest integer (2.7 is 3, 46.7 is 47), and a value that is not a finite
// number is refused with nothing written. The raw dialog reads the 32-bit integers the raw writer
// writes when "n byte" is 4, and refuses widths it cannot read.
TEST_F(FileRoundTrip, IntegerFilesRoundAndReadTheirOwnWidths) {
  const auto fractions = [](int i, int j) {
    return i == 4 && j == 6 ? 46.7f : 2.7f + static_cast<float>(i) + 0.5f * static_cast<float>(j);
  };
  form->edit_options().eqmode = 0;
  form->edit_options().tifbyt = 16;
  for (const auto& [file, raw_format] : {std::pair<const char*, int>{"r16.raw", 0}, {"r16.tif", 0}}) {
    SCOPED_TRACE(file);
    form->edit_options().raw_format = raw_format;
    form->archive.add_image(test_image(fractions));
    mt::respond_save_file(file);
    click(&TForm1::saveImage2Click);
    mt::respond_open_files({file});
    if (std::string(file).find(".raw") != std::string::npos) answer({"7", "5", "0", "2"}, {1, 0, 0, 0});
    click(&TForm1::OpenExpImage1Click);
    const immagini& back = arg1();
    // The nearest integer of each written value (floor(v + 0.5); no value ends in .5).
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 7; ++j) ASSERT_FLOAT_EQ(back.re[i][j], std::floor(fractions(i, j) + 0.5f)) << i << "," << j;
    EXPECT_FLOAT_EQ(back.re[4][6], 47.0f);
  }

  // NaN or infinity: refused by every integer writer, nothing written.
  immagini holed = test_image(fractions);
  holed.re[2][3] = std::nanf("");
  holed.re[0][0] = INFINITY;
  form->archive.add_image(holed);
  form->edit_options().raw_format = 0;
  mt::respond_save_file("nan.raw");
  mt::respond_message(ui::mrOk, "1 values are NaN and 1 infinite");
  click(&TForm1::saveImage2Click);
  EXPECT_FALSE(fs::exists("nan.raw"));
  mt::respond_save_file("nan.tif");
  mt::respond_message(ui::mrOk, "1 values are NaN and 1 infinite");
  click(&TForm1::saveImage2Click);
  EXPECT_FALSE(fs::exists("nan.tif"));

  // 32-bit integers, beyond the 16-bit range and negative: read back exactly with "n byte" 4.
  const auto wide = [](int i, int j) { return static_cast<float>(-5 + 7 * i + 25000 * j); };  // -5 .. 150023
  form->edit_options().raw_format = 1;
  form->archive.add_image(test_image(wide));
  mt::respond_save_file("i32.raw");
  click(&TForm1::saveImage2Click);
  const int before = form->archive.count();
  mt::respond_open_files({"i32.raw"});
  answer({"7", "5", "0", "4"}, {0, 0, 0, 0});
  click(&TForm1::OpenExpImage1Click);
  ASSERT_EQ(form->archive.count(), before + 1);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 7; ++j) ASSERT_FLOAT_EQ(arg1().re[i][j], wide(i, j)) << i << "," << j;
  // Widths that contradict or that no reader takes are refused, and nothing is appended.
  const struct {
    const char* n_byte;
    std::vector<int> checks;
    const char* message;
  } refusals[] = {{"4", {1, 0, 0, 0}, "n byte 4 and \"16 bits\" disagree"},
                  {"3", {0, 0, 0, 0}, "n byte 3 cannot be read"},
                  {"2", {0, 0, 0, 1}, "n byte 2 cannot be read"}};
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.n_byte);
    mt::respond_open_files({"i32.raw"});
    answer({"7", "5", "0", r.n_byte}, r.checks);
    mt::respond_message(ui::mrOk, r.message);
    click(&TForm1::OpenExpImage1Click);
    EXPECT_EQ(form->archive.count(), before + 1);
  }
}

}  // namespace

namespace {

// OpenSample of crystal (.at) and sample (.krk) files: CRLF line ends read as LF ones; a symbol that
// names no element, an atom line without its atomic number and an occupancy outside 0..1 refuse
// the file, naming the line, and the sample stays as it was; a comment line is skipped and named.
TEST_F(FileRoundTrip, SampleReadersTakeCrlfAndRefuseAtomsTheyCannotHold) {
  form->param_table.set(135, 1.0f);
  form->edit_options().setCR1 = 0;
  monoclinic_sample(cell());
  save_sample("lf.at");
  const std::string lf = text_of("lf.at");
  std::string crlf;
  for (const char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::ofstream("crlf.at", std::ios::binary) << crlf;
  cell().atoms.clear();
  open_sample("lf.at");
  const SliceList from_lf = cell();
  cell().atoms.clear();
  open_sample("crlf.at");
  ASSERT_EQ(cell().n_atoms(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(symbol_of(cell().atom(i)), symbol_of(from_lf.atoms[static_cast<size_t>(i)]));
    EXPECT_DOUBLE_EQ(cell().atom(i).z, from_lf.atoms[static_cast<size_t>(i)].z);
  }

  // The Si line of the file, with a symbol of no element.
  std::string qq = lf;
  const size_t si = qq.find(" Si ");
  ASSERT_NE(si, std::string::npos);
  qq.replace(si, 4, " Qq ");
  std::ofstream("qq.at") << qq;
  const std::string said = open_sample("qq.at", "cannot read qq.at");
  EXPECT_NE(said.find("the symbol \"Qq\" names no element"), std::string::npos) << said;
  EXPECT_EQ(cell().n_atoms(), 3);

  const std::string head = "sl_th= 1  lim= 0 0 0\n 10 10 10\n14 1 2 3 1 0.005\n";
  const struct {
    const char* file;
    std::string line4;
    const char* message;
  } refused[] = {
      {"symbol.krk", "Si 1 1 1 1 0", "symbol.krk: line 4 holds a position but no atomic number"},
      {"mangled.krk", "14abc 1 1 1 1 0", "mangled.krk: line 4 holds a position but no atomic number"},
      {"negative.krk", "8 0.5 0.5 0.5 -0.5 0.01", "negative.krk: line 4 holds the occupancy -0.5, outside 0 to 1"},
      {"seven.krk", "8 0.5 0.5 0.5 7 0.01", "seven.krk: line 4 holds the occupancy 7, outside 0 to 1"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.file);
    std::ofstream(r.file) << head << r.line4 << "\n8 0.5 0.5 0.5 0.5 0.01\n-1\n";
    open_sample(r.file, r.message);
    EXPECT_EQ(cell().n_atoms(), 3);
  }
  std::ofstream("comment.krk") << head << "# two atoms follow\n\n8 0.5 0.5 0.5 0.5 0.01\n-1\n";
  const std::string read = open_sample("comment.krk");
  EXPECT_EQ(cell().n_atoms(), 2);
  EXPECT_NE(read.find("comment.krk: line 4 holds no atomic number and was skipped"), std::string::npos) << read;
}

}  // namespace

namespace {

// A DM3 stack of counts near 606700 is divided by its mean on opening, and the console names the
// factor: the values times it are the file's counts (HyperSpy reads slice 0, row 0 as 606491,
// 615402, 621457, 620374).
TEST_F(FileRoundTrip, LargeCountsDividedByTheirMeanNameTheFactor) {
  const std::string path = testpaths::shared("realdata/dm3/imagestack_3x2x16.dm3");
  if (!fs::exists(path)) GTEST_SKIP() << "shared real-data folder absent";
  mt::respond_open_files({path});
  const std::string said = click(&TForm1::OpenExpImage1Click);
  const std::string key = "the values were divided by their mean ";
  const size_t at = said.find(key);
  ASSERT_NE(at, std::string::npos) << said;
  const double factor = std::atof(said.c_str() + at + key.size());
  const immagini& image = arg1();
  const double counts[4] = {606491, 615402, 621457, 620374};
  for (int j = 0; j < 4; ++j) EXPECT_NEAR(image.re[0][j] * factor, counts[j], 0.5) << j;
}

}  // namespace
