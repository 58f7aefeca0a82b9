// SPDX-License-Identifier: GPL-3.0-or-later
// File menu, cells and supercells: OpenSample/SaveSample through the menu handlers, Save Cells with
// its numbered cells and the three EMS batch files, recipes, crystal files and CIF cells.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mainwindow/form1.h"
#include "sample/reticolo.h"
#include "platform/headless/answers.h"
#include "../support/paths.h"

namespace mt = marvitel::testing;
namespace fs = std::filesystem;

namespace {

// OpenCells ends in the unit-cell generator, which these tests close with Cancel.
void respond_generator() { mt::respond_modal("UC_GEN", [](ui::Form&) {}, ui::mrCancel); }

std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class SampleMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    cmdline_image().argc = 1;
    testing::internal::CaptureStdout();
    form = new TForm1(&::Application);
    Form1 = form;  // the unit-cell generator that OpenCells opens works on Form1
    testing::internal::GetCapturedStdout();
  }
  void TearDown() override {
    EXPECT_EQ(mt::unused_answers(), "");
    mt::clear_answers();
    form->Free();
    Form1 = nullptr;
  }
  // Opens the small Si/O cube through OpenSample and cuts it into n slices.
  void open_small(int n) {
    mt::respond_open_file(testpaths::fixtures("sample/small.krk"));
    testing::internal::CaptureStdout();
    form->Open1Click(nullptr);
    form->edit_supercell().reslice(n);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(form->supercell().n_atoms(), 2);
  }
  TForm1* form = nullptr;
};

TEST_F(SampleMenu, FileMenuOrder) {
  std::vector<std::string> captions;
  for (const ui::MenuRow& r : form->file_menu_rows()) captions.push_back(r.caption);
  const std::vector<std::string> expected = {"---CELLS----", "OpenCells", "Save Cells", "---supercells",
                                             "OpenSample", "SaveSample", "----IMAGES---", "Open Image t32",
                                             "OpenExpImage", "Save Image as t32", "Save Image", "__________",
                                             "import DALI ", "-", "import F.E.", "save F.E.", "-", "Exit"};
  EXPECT_EQ(captions, expected);
}

TEST_F(SampleMenu, OpenKrkMarksTheSupercellAsSampleAndSaveSampleWritesByEnding) {
  open_small(4);
  EXPECT_FLOAT_EQ(form->param_table.get(135), 1.0f);
  // ".xyq" counts as ".xyz": only the first three of the last four characters are compared.
  mt::respond_save_file("out.xyq");
  testing::internal::CaptureStdout();
  form->save1Click(nullptr);
  mt::respond_save_file("out.krk");
  form->save1Click(nullptr);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(fs::exists("out.xyq"));
  EXPECT_NE(lines_of("out.xyq").front().find("2"), std::string::npos);  // xmol: atom count first
  std::ifstream a("out.krk"), b(testpaths::fixtures("sample/small.krk"));
  std::stringstream sa, sb;
  sa << a.rdbuf();
  sb << b.rdbuf();
  EXPECT_EQ(sa.str(), sb.str());
}

TEST_F(SampleMenu, OpenSampleWithLimitsDropsAtomsOutsideTheBox) {
  form->edit_options().limon = 1;
  form->edit_options().limxf = form->edit_options().limyf = form->edit_options().limzf = 1.0;
  mt::respond_open_file(testpaths::fixtures("sample/small.krk"));
  testing::internal::CaptureStdout();
  form->Open1Click(nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(form->supercell().n_atoms(), 1);  // only the Si at the origin
}

// Limits that leave no atom of the file are reported; the sample in memory stays and the slice
// generator stays as it was.
TEST_F(SampleMenu, OpenSampleWhoseLimitsLeaveNoAtomSaysSoAndKeepsTheSample) {
  ASSERT_FALSE(form->MainMenu1->find_item("slicegen1")->Enabled());
  form->edit_options().limon = 1;
  form->edit_options().limx0 = 100;
  form->edit_options().limxf = 200;
  form->edit_options().limyf = form->edit_options().limzf = 1000.0;
  mt::respond_open_file(testpaths::fixtures("sample/small.krk"));
  mt::respond_message(ui::mrOk, "\"limit input cell\" leaves none of its 2 atoms inside the limits");
  testing::internal::CaptureStdout();
  form->Open1Click(nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(form->supercell().n_atoms(), 0);
  EXPECT_FALSE(form->MainMenu1->find_item("slicegen1")->Enabled());

  form->edit_options().limon = 0;
  open_small(4);
  form->edit_options().limon = 1;
  mt::respond_open_file(testpaths::fixtures("sample/small.krk"));
  mt::respond_message(ui::mrOk, "the sample is unchanged");
  testing::internal::CaptureStdout();
  form->Open1Click(nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(form->supercell().n_atoms(), 2);
  EXPECT_EQ(form->supercell().n_slices(), 4);
}

// Save Cells without a sample writes no cell and keeps the command files of an earlier run.
TEST_F(SampleMenu, SaveCellsWithoutASampleIsRefused) {
  for (const char* command : {"command1", "command2", "command3"}) std::ofstream(command) << "earlier\n";
  mt::respond_save_file("abc.cel");
  mt::respond_message(ui::mrOk, "no sample to save as cells");
  form->Savecells1Click(nullptr);
  for (const char* command : {"command1", "command2", "command3"})
    EXPECT_EQ(lines_of(command), std::vector<std::string>{"earlier"}) << command;
  EXPECT_FALSE(fs::exists("abc001.cel"));
}

TEST_F(SampleMenu, UnreadableFilesSaySoAndChangeNothing) {
  open_small(4);
  // A cell text that ends after its operators holds fractional positions without lengths.
  std::ofstream("short.txt") << "HMSymbol|1|1|0|0 P\natom|0|Si,a,0.1,0.2,0.3,0.05,1,0.05\nrps|0|x,y,z\n";
  for (const char* name : {"r.ste", "m.at", "v.vff", "c.txt", "short.txt"}) {
    SCOPED_TRACE(name);
    if (std::string(name) != "short.txt") std::ofstream(name) << "x\n";
    mt::respond_open_file(name);
    mt::respond_message(ui::mrOk, "cannot read");
    testing::internal::CaptureStdout();
    form->Open1Click(nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(mt::unused_answers(), "");
  }
  mt::respond_cancel_file();
  form->Open1Click(nullptr);
  EXPECT_EQ(form->supercell().n_atoms(), 2);
  EXPECT_EQ(form->supercell().n_slices(), 4);
  EXPECT_EQ(form->sample_recipe.n_cell_types(), 1);
}

TEST_F(SampleMenu, RecipeRoundTripAndItsCrystalFile) {
  form->sample_recipe.lattice.copy_from(builtin_lattice(0));
  form->sample_recipe.set_cell_text("Ga As Ga As ", 0);
  form->sample_recipe.set_n_substitutions(1);
  form->sample_recipe.set_substitution_text("0,0,In,0.8,0.2", 0);
  form->param_table.set(7, 5.6533f);
  mt::respond_save_file("r.ste");
  form->save1Click(nullptr);
  form->sample_recipe.set_cell_text("Al As Al As ", 0);
  mt::respond_open_file("r.ste");
  testing::internal::CaptureStdout();
  form->Open1Click(nullptr);
  testing::internal::GetCapturedStdout();
  char text[64];
  form->sample_recipe.cell_text(text, 0);
  EXPECT_STREQ(text, "Ga As Ga As ");
  EXPECT_EQ(form->sample_recipe.n_substitutions(), 1);

  // Slot 135 not 1: the recipe is the sample of the ".at" file, with Mac line ends by default.
  mt::respond_save_file("r.at");
  testing::internal::CaptureStdout();
  form->save1Click(nullptr);
  testing::internal::GetCapturedStdout();
  const std::string at = [] {
    std::ifstream in("r.at", std::ios::binary);
    std::stringstream b;
    b << in.rdbuf();
    return b.str();
  }();
  EXPECT_EQ(at.find('\n'), std::string::npos);
  EXPECT_NE(at.find("\r5 3\r"), std::string::npos);  // 4 sites and a rule; Ga, As, In
}

TEST_F(SampleMenu, SupercellCrystalFileRoundTripsThroughOpenSample) {
  open_small(4);
  form->edit_options().setCR1 = 0;
  mt::respond_save_file("s.at");
  testing::internal::CaptureStdout();
  form->save1Click(nullptr);
  form->edit_supercell().atoms.clear();
  mt::respond_open_file("s.at");
  form->Open1Click(nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(form->supercell().n_atoms(), 2);
  EXPECT_EQ(form->supercell().n_slices(), 1);  // resliced with 0: one slice
}

TEST_F(SampleMenu, CellsThroughOpenCellsAndSaveCells) {
  std::ofstream("b.cif") << "data_b\n_symmetry_space_group_name_H-M 'P m -3 m'\n_cell_length_a 4.006(2)\n"
                            "_cell_length_b 4.006\n_cell_length_c 4.006\n_cell_angle_alpha 90\n"
                            "_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_label\n"
                            "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                            "Ba 0.5 0.5 0.5\nTi 0.0 0.0 0.0\nO 0.5 0.0 0.0\n";
  fs::create_directory("d");
  fs::rename("b.cif", "d/b.cif");
  mt::respond_open_file("d/b.cif");
  respond_generator();
  testing::internal::CaptureStdout();
  form->OpenCells1Click(nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(form->crystal_cell.space_group, 221);
  EXPECT_EQ(form->crystal_cell.n_atoms, 5);
  EXPECT_EQ(form->supercell().n_atoms(), 5);
  EXPECT_EQ(std::string(form->crystal_cell.file_name), "b.cif");

  // The cell as "|" text and back: every atom of the whole cell listed as group 1, the cell's own
  // group read back from after the symbol, the same 5 atoms.
  mt::respond_save_file("b.txt");
  testing::internal::CaptureStdout();
  form->Savecells1Click(nullptr);
  mt::respond_open_file("b.txt");
  respond_generator();
  form->OpenCells1Click(nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(form->crystal_cell.space_group, 221);
  EXPECT_EQ(form->supercell().n_atoms(), 5);
  EXPECT_NEAR(form->crystal_cell.a, 4.006, 1e-4);

  // Unsupported and group-less files say so in the two caution messages.
  std::ofstream("u.cif") << "data_u\n_cell_length_a 3\n";
  std::ofstream("g.cif") << "data_g\n_cell_length_a 3\n_cell_length_b 3\n_cell_length_c 3\n"
                            "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n"
                            "_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nCu 0 0 0\n";
  mt::respond_open_file("u.cif");
  mt::respond_message(ui::mrOk, "This kind of cif file is not supported");
  respond_generator();
  mt::respond_open_file("g.cif");
  mt::respond_message(ui::mrOk, "The space group was not read");
  respond_generator();
  testing::internal::CaptureStdout();
  form->OpenCells1Click(nullptr);
  form->OpenCells1Click(nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(form->supercell().n_atoms(), 5);
}

TEST_F(SampleMenu, SaveCellsWritesNumberedCellsAndBatchFilesInTheCurrentFolder) {
  open_small(12);
  fs::create_directory("elsewhere");
  mt::respond_save_file("elsewhere/abcdef.cel");
  testing::internal::CaptureStdout();
  form->Savecells1Click(nullptr);
  testing::internal::GetCapturedStdout();
  for (const char* cell : {"abc001.cel", "abc009.cel", "abc010.cel", "abc012.cel", "command1", "command2",
                           "command3"})
    EXPECT_TRUE(fs::exists(cell)) << cell;
  EXPECT_FALSE(fs::exists("elsewhere/abc001.cel"));
  EXPECT_FALSE(fs::exists("elsewhere/command1"));

  // No tilt: an empty first line and three lines per slice.
  const std::vector<std::string> c1 = lines_of("command1");
  ASSERT_EQ(c1.size(), 1u + 3 * 12);
  EXPECT_EQ(c1[0], "");
  EXPECT_EQ(c1[1], "abc001.cel");
  EXPECT_EQ(c1[28], "abc010.cel");
  EXPECT_EQ(c1[3], "64,64");  // next power of two of 54
}

TEST_F(SampleMenu, BatchFilesFollowTiltAndThicknessLoop) {
  open_small(4);
  geom_ g = form->supercell().get_geom();
  g.size[2] = 5.0;  // cell thickness D
  form->param_table.set(18, 200.0f);
  form->param_table.set(30, 1.0f);
  form->param_table.set(31, 0.0f);
  ASSERT_EQ(form->write_command1("abcdef.cel", g), 0);
  const std::vector<std::string> c1 = lines_of("command1");
  ASSERT_EQ(c1.size(), 1u + 4 * 4);
  EXPECT_EQ(c1[0], "t");
  EXPECT_EQ(c1[2], "200.00");
  EXPECT_EQ(c1[3].substr(0, 5), "0.00,");
  EXPECT_EQ(c1[3].substr(c1[3].size() - 5), ",0.00");

  form->loops[0].set(2, 10, 95, 12);
  ASSERT_EQ(form->write_command2("abcdef.cel", g), 0);
  EXPECT_EQ(lines_of("command2"), (std::vector<std::string>{"", "19", "4", "2", "abc001", "abc001"}));

  // 12 thickness steps: (70 - 10) / 5.
  form->loops[0].set(2, 10, 70, 5);
  ASSERT_EQ(form->write_command3("abcdef.cel", g), 0);
  const std::vector<std::string> c3 = lines_of("command3");
  ASSERT_EQ(c3.size(), 1u + 8 * 12);
  EXPECT_EQ(c3[1 + 8 * 9], "abc0010");
  EXPECT_EQ(c3[1 + 8 * 9 + 7], "ab10001");
}

TEST_F(SampleMenu, UnitCellRoundTripThroughSaveAndOpenCells) {
  form->crystal_cell.a = form->crystal_cell.b = form->crystal_cell.c = 4.0;
  form->crystal_cell.alpha = form->crystal_cell.beta = form->crystal_cell.gamma = 90.0;
  mt::respond_save_file("c.uce");
  testing::internal::CaptureStdout();
  form->Savecells1Click(nullptr);
  fs::create_directory("d");
  fs::rename("c.uce", "d/c.uce");
  form->crystal_cell.a = 1.0;
  mt::respond_open_file("d/c.uce");
  respond_generator();
  form->OpenCells1Click(nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_FLOAT_EQ(form->crystal_cell.a, 4.0f);
  EXPECT_EQ(std::string(form->crystal_cell.file_name), "c.uce");
}

}  // namespace

// An ".at" atom or a CIF symmetry operator that holds no finite number is refused with a line that
// names it; the supercell and the cell keep what they held.
TEST_F(SampleMenu, AtomsAndOperatorsThatAreNoNumbersAreRefusedAndNothingChanges) {
  open_small(4);
  form->edit_options().setCR1 = 0;
  mt::respond_save_file("s.at");
  testing::internal::CaptureStdout();
  form->save1Click(nullptr);
  testing::internal::GetCapturedStdout();
  const std::vector<std::string> lines = lines_of("s.at");
  ASSERT_GE(lines.size(), 9u);
  ASSERT_EQ(lines[7].rfind("1 ", 0), 0u) << lines[7];  // the first atom, on line 8
  for (const char* x : {"nan", "-inf", "1e39"}) {
    SCOPED_TRACE(x);
    std::istringstream fields(lines[7]);
    std::string index, symbol, old_x, rest;
    fields >> index >> symbol >> old_x;
    std::getline(fields, rest);
    std::ofstream out("n.at", std::ios::binary);
    for (size_t i = 0; i < lines.size(); ++i)
      out << (i == 7 ? index + " " + symbol + " " + x + rest : lines[i]) << "\n";
    out.close();
    mt::respond_open_file("n.at");
    mt::respond_message(ui::mrOk, "cannot read");
    testing::internal::CaptureStdout();
    form->Open1Click(nullptr);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("n.at: line 8: atom " + symbol + " has the coordinate '" + x + "'"), std::string::npos)
        << console;
    EXPECT_EQ(form->supercell().n_atoms(), 2);
    EXPECT_EQ(form->supercell().n_slices(), 4);
  }

  const std::string head = "data_n\n_cell_length_a 4\n_cell_length_b 4\n_cell_length_c 4\n_cell_angle_alpha 90\n"
                           "_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\n";
  const std::string sites = "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                            "Cu 0.1 0.2 0.3\n";
  for (const char* op : {"-x+nan,y,z", "x,inf-y,z", "x,y,z+NaN"}) {
    SCOPED_TRACE(op);
    std::ofstream("n.cif") << head << "'" << op << "'\n" << sites;
    mt::respond_open_file("n.cif");
    mt::respond_message(ui::mrOk, "This kind of cif file is not supported");
    respond_generator();
    testing::internal::CaptureStdout();
    form->OpenCells1Click(nullptr);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find(std::string("n.cif: symmetry operator '") + op + "' holds a term"), std::string::npos)
        << console;
    EXPECT_EQ(form->supercell().n_atoms(), 2);
    EXPECT_EQ(form->crystal_cell.n_atoms, 0);
  }
}

// The trace of a cell expansion keeps its lines for a small cell and stops after the first
// hundred images of a large one with one line that counts the rest.
TEST_F(SampleMenu, CellExpansionTraceIsBoundedForManyImages) {
  auto cif = [](int copies, int sites) {
    std::string text = "data_t\n_space_group_IT_number 221\n_cell_length_a 4\n_cell_length_b 4\n_cell_length_c 4\n"
                       "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_symmetry_equiv_pos_as_xyz\n";
    const char* ops[8] = {"x,y,z", "-x,y,z", "x,-y,z", "x,y,-z", "-x,-y,z", "-x,y,-z", "x,-y,-z", "-x,-y,-z"};
    for (int c = 0; c < copies; ++c)
      for (const char* op : ops) text += std::string(op) + (c ? "+1/2" : "") + "\n";
    text += "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
    for (int i = 0; i < sites; ++i) text += "Cu 0.1" + std::to_string(i) + " 0.2 0.3\n";
    return text;
  };
  auto count = [](const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  // 8 operators on 2 sites: 16 images, the first 8 traced, each with its operator line, three
  // formulas and two "ok".
  std::ofstream("small.cif") << cif(1, 2);
  mt::respond_open_file("small.cif");
  respond_generator();
  testing::internal::CaptureStdout();
  form->OpenCells1Click(nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(count(out, "simmetria "), 8);
  EXPECT_EQ(count(out, "ok\n"), 16);
  EXPECT_NE(out.find("-x=-0.100000\nok\ny=0.200000\nok\nz=0.300000\nsimmetria -x,y,z \n"), std::string::npos) << out;
  EXPECT_NE(out.find("symmetry expansion: 8 more images not traced (16 in all)\n"), std::string::npos) << out;
  EXPECT_EQ(form->supercell().n_atoms(), 16);
  // 16 operators on 9 sites: 144 images, of which the first 8 are traced.
  std::ofstream("large.cif") << cif(2, 9);
  mt::respond_open_file("large.cif");
  respond_generator();
  testing::internal::CaptureStdout();
  form->OpenCells1Click(nullptr);
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(count(out, "simmetria "), 8);
  EXPECT_EQ(count(out, "ok\n"), 16);
  EXPECT_NE(out.find("symmetry expansion: 136 more images not traced (144 in all)\n"), std::string::npos) << out;
  EXPECT_EQ(form->supercell().n_atoms(), 144);
}

// A recipe of lattice type 4 (a type without sites or cell) or with a substitution fraction that is
// no number is refused as a whole: "cannot read", and the recipe stays as it was (FS->MS would
// have replaced the supercell by 4 atoms at the origin in a box of 0, or written "nan" back).
TEST_F(SampleMenu, RecipeOfAnUnknownLatticeOrANanFractionIsRefused) {
  form->sample_recipe.lattice.copy_from(builtin_lattice(0));
  form->sample_recipe.set_cell_text("Ga As Ga As ", 0);
  const char* bad[] = {"type 1 cells 1 subsituite 0 4\nGa As Ga As \n1.0 1.0 1.0 1.0\n",
                       "type 1 cells 1 subsituite 1 0\nGa As Ga As \n0 0 In nan 0.2\n1.0 1.0 1.0 1.0\n",
                       "type 1 cells 1 subsituite 1 0\nGa As Ga As \n0 0 In 0.8 1e999\n1.0 1.0 1.0 1.0\n"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    std::ofstream("bad.ste") << text;
    mt::respond_open_file("bad.ste");
    mt::respond_message(ui::mrOk, "cannot read bad.ste");
    testing::internal::CaptureStdout();
    form->Open1Click(nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(mt::unused_answers(), "");
    EXPECT_EQ(form->sample_recipe.lattice.lattice_type, 0);
    EXPECT_EQ(form->sample_recipe.n_substitutions(), 0);
  }
}
