// SPDX-License-Identifier: GPL-3.0-or-later
// Every text format of the strain readers against the ways a file can be written without changing
// what it says (byte-order mark, line ends, blank and comment lines, tabs, the last line's end, an
// upper-case name): each reads exactly as the plain file. One malformed line among good ones is
// refused with a message naming its line, and what the reader fills stays as it was.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/headless/answers.h"
#include "platform/ui/application.h"
#include "strain/dali_im_cl.h"
#include "strain/windows/spin_form.h"
#include "tests/support/text_variants.h"

namespace {

struct outcome {
  bool ok = false;
  std::string before, after, said;
};

struct row {
  const char* format;
  std::string plain;
  std::string file;
  textvariants::options options;
  std::function<outcome(const std::string& path)> read;
  // The store after reading the header alone, where an empty store means something.
  std::optional<std::string> empty = std::nullopt;
};

void write_text(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string fmt(const char* f, double v) {
  char b[64];
  std::snprintf(b, sizeof b, f, v);
  return b;
}

template <class Fn>
std::string console_of(Fn fn) {
  testing::internal::CaptureStdout();
  fn();
  return testing::internal::GetCapturedStdout();
}

std::string points_text(const dali_im_cl& d) {
  std::string t = "count" + std::to_string(d.count) + "\n";
  for (std::size_t k = 0; k < d.values.size(); ++k)
    t += fmt("%.6f", d.pos_x[k]) + fmt(" %.6f", d.pos_y[k]) + fmt(" %.6f\n", d.values[k]);
  for (std::size_t k = 0; k < d.index_i.size(); ++k)
    t += std::to_string(d.index_i[k]) + " " + std::to_string(d.index_j[k]) + "\n";
  return t;
}

outcome read_dali(const std::string& path, bool values) {
  dali_im_cl d;
  d.set_points(1);
  d.values[0] = 42;
  outcome o;
  o.before = points_text(d);
  o.said = console_of([&] { o.ok = (values ? d.read_values(path.c_str()) : d.read_indices(path.c_str())) == 0; });
  o.after = points_text(d);
  return o;
}

std::string spin_text(Tspinform& w) {
  std::string t = w.PX->Text() + " " + w.PY->Text() + " spin" + std::to_string(w.spinsel->ItemIndex()) + " " +
                  w.sc1->Text() + " " + w.sc2->Text() + " " + w.sc3->Text() + " " + w.sc4->Text() + " [" +
                  w.stackstring->Text() + "]\n";
  for (int k = 0; k < 6; ++k)
    t += w.A[k]->Text() + " " + w.dz[k]->Text() + " " + std::to_string(w.TY[k]->ItemIndex()) + " " +
         std::to_string(w.QQ[k]->Value()) + (k > 0 && w.pon[k - 1]->Checked() ? " on" : "") + "\n";
  return t + w.Ebb->Text() + " " + w.radpro->Text() + " " + w.rdim->Text() + " px" +
         std::to_string(w.pixs->ItemIndex()) + " probe" + std::to_string(w.probetype->ItemIndex()) + " q" +
         std::to_string(w.chargeQ->Value()) + " out" + std::to_string(w.output->ItemIndex()) + " every" +
         std::to_string(w.PWR->Value()) + "\n";
}

outcome read_spin(const std::string& path) {
  Tspinform& w = *new Tspinform(&::Application);
  w.sc1->SetText("7.5");
  outcome o;
  o.before = spin_text(w);
  o.said = console_of([&] { o.ok = w.load_answers(path) == 0; });
  o.after = spin_text(w);
  return o;
}

textvariants::options opts(std::size_t free_from, const char* comment, const char* malformed) {
  textvariants::options o;
  o.free_from = free_from;
  o.comment = comment;
  o.malformed = malformed;
  return o;
}

std::vector<row> table() {
  return {
      // A header line, the count and a caption line stand first; the caption is free text.
      {"point values", "7 header\n3\ncaption\n0 0 1.5\n1.25 2 -899.9\n3 4.5 999.9\n", "p.ask",
       textvariants::with_count(opts(3, "#", "1.0 abc 2.0"), 1), [](const std::string& p) { return read_dali(p, true); }},
      {"point indices", "1 1\n2 5\n3 2\n", "p.asc", opts(0, "#", "4 x"),
       [](const std::string& p) { return read_dali(p, false); }},
      // The answers of the spin tool: a stream of words over the lines, so blank lines may stand
      // anywhere; the tool reads no comment mark. The output name is one word.
      {"spin answers",
       "0 0\n1\n1.000000e+00\n1.000000e+00\n1.000000e+00\n1.000000e+00\nab\n0.0001\n1000000.000000\n0\n0\n15\n"
       "0.0025\n2000.000000\n2\n1\n0\nout1.tif\n100.000000\n1000\n10000\n1024\n-1\n0\n0\n0\n",
       "s.ans", opts(0, "", "abc"), read_spin},
  };
}

}  // namespace

TEST(StrainReaderTable, EveryVariantReadsAsThePlainFileOrIsRefusedNamingTheLine) {
  for (const row& r : table()) {
    SCOPED_TRACE(r.format);
    write_text(r.file, r.plain);
    const outcome plain = r.read(r.file);
    ASSERT_TRUE(plain.ok) << r.format << " plain file refused:\n" << plain.said;
    ASSERT_NE(plain.after, plain.before) << r.format << ": the plain file changed nothing";
    for (const textvariants::variant& v : textvariants::variants_of(r.plain, r.options)) {
      write_text(r.file, v.text);
      if (v.must_refuse || v.may_be_empty) marvitel::testing::respond_message(ui::mrOk);
      const outcome got = r.read(r.file);
      marvitel::testing::clear_answers();
      if (v.may_be_empty && !got.ok) {
        EXPECT_EQ(got.after, got.before) << r.format << " / " << v.name << ": the store changed";
        EXPECT_FALSE(got.said.empty()) << r.format << " / " << v.name << ": refused without a word";
      } else if (v.may_be_empty) {
        EXPECT_TRUE(r.empty && got.after == *r.empty) << r.format << " / " << v.name << ": reads as\n" << got.after;
      } else if (v.must_refuse) {
        EXPECT_FALSE(got.ok) << r.format << " / " << v.name << ": accepted";
        EXPECT_EQ(got.after, got.before) << r.format << " / " << v.name << ": the store changed";
        EXPECT_TRUE(textvariants::names_place(got.said, v))
            << r.format << " / " << v.name << ": the refusal does not name line " << v.bad_line << ":\n" << got.said;
      } else {
        EXPECT_TRUE(got.ok) << r.format << " / " << v.name << ": refused\n" << got.said;
        EXPECT_EQ(got.after, plain.after) << r.format << " / " << v.name << ": reads otherwise";
      }
    }
    const std::string upper = textvariants::upper_extension(r.file);
    write_text(upper, r.plain);
    const outcome got = r.read(upper);
    EXPECT_TRUE(got.ok) << r.format << " / upper-case name: refused\n" << got.said;
    EXPECT_EQ(got.after, plain.after) << r.format << " / upper-case name";
  }
}
