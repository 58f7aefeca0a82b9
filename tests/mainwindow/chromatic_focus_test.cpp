// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue's probe product ("add cromatic foc"): each selected image times a probe of defocus
// 1000 + 20 n made on the image's own grid, and a probe whose transform cannot have its memory
// refused with nothing appended.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <new>
#include <string>

#include "tests/mainwindow/catalogue_fixture.h"
#include "tests/support/sanitizer.h"

namespace mt = marvitel::testing;

namespace {

class ChromaticFocus : public menu_testing::CatalogueFixture {
 protected:
  void SetUp() override {
    CatalogueFixture::SetUp();
    w = open_catalogue();
  }
};

std::complex<double> at(const immagini& a, int i, int j) { return {a.re[i][j], a.im[i][j]}; }

// Two images of 64 x 32 pixels over 19.2 x 22.4 A, while the table's probe grid is another: each
// product lies on its image's frequency grid, pixel (i, j) at k = (i' / 19.2, j' / 22.4) 1/A (i', j'
// the signed indices). The two probes differ only by 20 A of defocus, so the ratio of the products
// (over the ratio 3 of the images) has the phase pi lambda 20 k^2 inside the 11.9 mrad aperture and
// nothing outside it. Expected phases from numpy with scipy.constants: lambda(200 kV) =
// h / sqrt(2 m e V (1 + e V / (2 m c^2))) = 0.0250793 A, phase = pi lambda 20 k^2; the aperture
// ends at 0.0119 / lambda = 0.474 1/A.
TEST_F(ChromaticFocus, EachImageTakesTheProbeOnItsOwnGrid) {
  form->param_table.set(18, 200);
  form->param_table.set(54, 512);
  form->param_table.set(55, 512);
  form->param_table.set(52, 40);
  form->param_table.set(53, 40);
  put("one", 64, 32, [](int, int) { return 1.0; }, nullptr, 19.2, 22.4);
  put("three", 64, 32, [](int, int) { return 3.0; }, nullptr, 19.2, 22.4);
  select({0, 1});
  const int before = count();
  click("addcromaticfoc1");
  ASSERT_EQ(count(), before + 2);
  const immagini &a = image(before), &b = image(before + 1);
  ASSERT_EQ(a.nx, 64);
  ASSERT_EQ(a.ny, 32);
  ASSERT_EQ(a.type, 2);
  struct expected {
    int i, j;
    double phase;
  };
  for (const expected& e : {expected{3, 2, 0.0510333}, expected{8, 4, 0.3238213}, expected{60, 30, 0.0809553},
                            expected{0, 5, 0.0785127}}) {
    const std::complex<double> ratio = at(b, e.i, e.j) / at(a, e.i, e.j) / 3.0;
    EXPECT_NEAR(std::abs(ratio), 1.0, 1e-4) << e.i << ", " << e.j;
    EXPECT_NEAR(std::abs(std::arg(ratio)), e.phase, 2e-4) << e.i << ", " << e.j;
  }
  // The sign of the defocus phase is one over the grid.
  EXPECT_GT(std::arg(at(b, 8, 4) / at(a, 8, 4)) * std::arg(at(b, 60, 30) / at(a, 60, 30)), 0);
  // k = 1.04 1/A at (20, 0): outside the aperture.
  EXPECT_LT(std::abs(at(a, 20, 0)), 1e-5 * std::abs(at(a, 8, 4)));
  // The table's probe grid stays as it was.
  EXPECT_EQ(form->param_table.get(54), 512.0f);
  EXPECT_EQ(form->param_table.get(52), 40.0f);
}

// Under an address-space limit 10 MB above what the process maps, the probe of 512 x 512 (2 MB) can
// be made but not transformed (the transform wants room for a few copies and the planner's 8 MB): the transform throws as any allocation does, leaving the image it works on as it
// was, and the command ends with a message and nothing appended; the program goes on.
TEST_F(ChromaticFocus, AProbeWhoseTransformCannotHaveItsMemoryIsRefused) {
  if (mt::kSanitized) GTEST_SKIP() << "an address-space limit conflicts with the sanitizer";
  put("big", 512, 512, [](int i, int j) { return 1.0 + i - j; }, nullptr, 200, 200);
  select({0});
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{10} << 20);
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(90);
    int code = 0;
    immagini& big = image(count() - 1);
    ::testing::internal::CaptureStdout();
    try {
      big.fft_inplace_minus();
      code |= 1;
    } catch (const std::bad_alloc&) {
    }
    if (big.type != 1 || big.re[511][0] != 512.0f || big.re[0][511] != -510.0f) code |= 2;
    const int images = count();
    mt::respond_message(ui::mrOk, "add cromatic foc: not enough memory for the sizes asked");
    w->MainMenu1->find_item("addcromaticfoc1")->Click();
    ::testing::internal::GetCapturedStdout();
    if (mt::unused_answers() != "" || ::testing::Test::HasFailure()) code |= 4;
    if (count() != images) code |= 8;
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the transform went on, 2: the image changed, 4: no message, "
                                       "8: something appended";
}

}  // namespace
