// SPDX-License-Identifier: GPL-3.0-or-later
// The crystal file of the Bloch tools and the substitution rules of the cell builder are read a
// whole token at a time, each number within what it can be: "5abc", "7e", "0x10", a negative
// occupancy or displacement, a group beyond 230 and an occupancy above 1 are refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "platform/os/process.h"
#include "sample/sample_cl1.h"
#include "suite/common/answers.h"
#include "suite/common/cell_answers.h"
#include "tests/support/paths.h"

namespace {

void put(const char* name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

std::string slurp(const char* name) {
  std::ifstream f(name, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs a built tool on the answers with its standard error caught; the exit status and the errors.
std::pair<int, std::string> run(const std::string& program, const std::string& answers) {
  put("answers.txt", answers);
  std::fflush(stdout);
  std::fflush(stderr);
  const int saved = dup(2);
  const int file = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(file, 2);
  close(file);
  const int status = os::run_program(testpaths::suite(program), {}, "answers.txt", "console.txt");
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  return {status, slurp("stderr.txt")};
}

// The line of `text` that starts with `head`, replaced by `line`.
std::string with_line(const std::string& text, const std::string& head, const std::string& line) {
  const size_t at = text.find("\n" + head) + 1;
  const size_t end = text.find('\n', at);
  return text.substr(0, at) + line + text.substr(end);
}

}  // namespace

// nolt2 reads the crystal file nolt1 wrote for primitive copper; a token with trailing text, a
// group beyond 230 and a negative occupancy or displacement are refused, and no result is written.
TEST(WholeNumberReaders, CrystalFileTokensAreReadWholeAndWithinRange) {
  ASSERT_EQ(run("nolt1", "proj\nCu1\n7\n0.4\n221\nCu,0,0,0,0,1\n*\n200\n3,3,3\n").first, 0);
  const std::string ug = slurp("Cu1.ug");
  const size_t atoms = ug.find("\natoms ");
  ASSERT_NE(atoms, std::string::npos);
  const size_t atom_line = ug.find('\n', atoms + 1) + 1;
  const std::string atom = ug.substr(atom_line, ug.find('\n', atom_line) - atom_line);  // "Z occ u x y z"
  std::istringstream fields(atom);
  std::string z, occupancy, u, x, y, zz;
  ASSERT_TRUE(fields >> z >> occupancy >> u >> x >> y >> zz) << atom;
  auto atom_with = [&](const std::string& line) { return ug.substr(0, atom_line) + line + ug.substr(atom_line + atom.size()); };
  const char* two_beams = "proj\nCu1\n200,0\n0,0,1\n-0.5,0,0\n2\n*\n";
  const struct {
    std::string text;
    const char* why;
  } cases[] = {
      {with_line(ug, "kv ", "kv 200abc"), "bad beam energy"},
      {with_line(ug, "kv ", "kv 2e"), "bad beam energy"},
      {with_line(ug, "group ", "group 0x10"), "bad group line"},
      {with_line(ug, "group ", "group 999"), "bad group line"},
      {atom_with(z + " " + occupancy + " " + u + " " + x + " " + y + " " + zz + "x"), "short atom list"},
      {atom_with(z + ".5 " + occupancy + " " + u + " " + x + " " + y + " " + zz), "short atom list"},
      {atom_with(z + " -1 " + u + " " + x + " " + y + " " + zz), "bad atom value"},
      {atom_with(z + " " + occupancy + " -0.1 " + x + " " + y + " " + zz), "bad atom value"},
  };
  for (const auto& c : cases) {
    put("Cu1.ug", c.text);
    std::filesystem::remove("nolt2000.blo");
    const auto [status, errors] = run("nolt2", two_beams);
    EXPECT_EQ(status, 2) << c.why;
    EXPECT_EQ(errors.rfind(std::string("nolt2: Cu1.ug: ") + c.why, 0), 0u) << errors;
    EXPECT_FALSE(std::filesystem::exists("nolt2000.blo")) << c.why;
  }
  put("Cu1.ug", ug);
  EXPECT_EQ(run("nolt2", two_beams).first, 0);
}

// The rule "symbol type site c1 c2": c1 and c2 are occupancies, from 0 to 1.
TEST(WholeNumberReaders, CellRecipeRulesAreReadWholeAndWithinRange) {
  auto read = [](const std::string& rule, int& code) {
    suite::answers a("vostrek3", "1\n5.4307\nSi Si xx xx xx xx xx xx\n1\n" + rule + "\n");
    Sample_cl1 recipe;
    double lattice = 0;
    code = 0;
    try {
      suite::read_cell_recipe(a, recipe, lattice);
    } catch (const suite::exit_error& e) {
      code = e.code;
    }
    return recipe;
  };
  int code = -1;
  const Sample_cl1 good = read("Ge 0 1 0.25 0.75", code);
  ASSERT_EQ(code, 0);
  char text[96] = {};
  good.substitution_text(text, 0);
  EXPECT_STREQ(text, "0 1 Ge 0.2500 0.7500");
  for (const char* rule : {"Ge 0 0 0.5abc 0.5", "Ge 0 0 0.5 7e", "Ge 0x1 0 0.5 0.5", "Ge 0 0 0.5 0.5 3", "Ge 0 0 1.5 0.5",
                           "Ge 0 0 0.5 2", "Ge 0 0 nan 0.5"}) {
    read(rule, code);
    EXPECT_EQ(code, suite::bad_answer) << rule;
  }
}
