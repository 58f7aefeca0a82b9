// SPDX-License-Identifier: GPL-3.0-or-later
// A size whose memory cannot be had ends the command, never the program: each case runs in a child
// process under a 2 GiB address-space limit and must come back refused, alive, with the archive as
// it was.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "foundation/alloc2d.h"
#include "platform/ui/command_guard.h"
#include "platform/ui/menus.h"
#include "tests/mainwindow/catalogue_fixture.h"
#include "tests/support/sanitizer.h"

namespace {

constexpr rlim_t kLimit = rlim_t{2} << 30;

class AllocationLimits : public menu_testing::CatalogueFixture {
 protected:
  void SetUp() override {
    if (marvitel::testing::kSanitized) GTEST_SKIP() << "an address-space limit conflicts with the sanitizer";
    CatalogueFixture::SetUp();
    first = put("first", 64, 64, [](int i, int j) { return i + 0.5 * j; });
    second = put("second", 64, 64, [](int i, int j) { return i - 0.25 * j; });
  }

  // Runs `step` in a child under the limit; the child reports through its exit status whether the
  // command was refused with a message holding `why`, nothing was appended and both images are
  // intact. True when the child said so.
  bool refused_in_child(const std::function<std::string()>& step, const std::vector<std::string>& whys) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
      rlimit limit{kLimit, kLimit};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(90);
      const int images = form->archive.count(), profiles = form->profiles.get_count();
      for (const std::string& why : whys) marvitel::testing::respond_message(ui::mrOk, why);
      const std::string console = step();
      int code = 0;
      for (const std::string& why : whys)
        if (console.find(why) == std::string::npos) code |= 1;
      if (marvitel::testing::unused_answers() != "") code |= 1;
      if (form->archive.count() != images || form->profiles.get_count() != profiles) code |= 2;
      const immagini &a = form->archive.get_image(first + 1), &b = form->archive.get_image(second + 1);
      if (a.nx != 64 || a.re[63][10] != 63 + 5.0f || b.ny != 64 || b.re[7][8] != 7 - 2.0f) code |= 4;
      // Memory is there again for a size that fits.
      immagini fits(1024, 1024, 2);
      fits.re[1023][1023] = 1;
      if (::testing::Test::HasFailure()) code |= 8;
      if (code != 0) std::fprintf(stderr, "child console:\n%s\n", console.c_str());
      std::fflush(stderr);
      _exit(code);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
    EXPECT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0)
        << "1: no message, 2: something appended, 4: an image changed, 8: a failure in the child";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  int first = 0, second = 0;
};

// The catch itself: an allocation beyond the limit inside any command ends that command with a
// message naming it, and an image whose planes were to be replaced keeps its own.
TEST_F(AllocationLimits, AFailedAllocationEndsOnlyTheCommandAndKeepsTheImageItWasReplacing) {
  EXPECT_TRUE(refused_in_child(
      [&] {
        ui::MenuItem item(nullptr);
        item.SetCaption("grow");
        item.OnClick = [&](ui::Component*) {
          const immagini huge(65536, 65536, 2);  // 32 GiB
          form->archive.add_image(huge);
        };
        ::testing::internal::CaptureStdout();
        item.Click();
        // In place: the image of the archive keeps its planes when the new ones cannot be had.
        ui::run_command("replace", [&] {
          immagini& target = form->archive.get_image(first + 1);
          const immagini copy(target);
          target.replica(copy, 700, 700);  // 44800 x 44800 pixels, 7.5 GiB
        });
        return ::testing::internal::GetCapturedStdout();
      },
      {"grow: not enough memory for the sizes asked", "replace: not enough memory for the sizes asked"}));
}

// A thread that cannot be started (no room left for its stack) is refused like memory: the soft
// limit is lowered to a little above what the process maps, so the 64 MiB stack of a new thread
// cannot be had, and raised again afterwards.
TEST_F(AllocationLimits, AThreadThatCannotBeStartedEndsOnlyTheCommand) {
  EXPECT_TRUE(refused_in_child(
      [&] {
        ui::MenuItem item(nullptr);
        item.SetCaption("spawn");
        item.OnClick = [&](ui::Component*) {
          long pages = 0;
          std::ifstream("/proc/self/statm") >> pages;
          const rlim_t mapped = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
          rlimit tight{mapped + (rlim_t{1} << 20), kLimit};
          // A stack larger than any the C library keeps from threads that ended, so that the new
          // thread needs fresh memory.
          pthread_attr_t attr;
          pthread_attr_init(&attr);
          pthread_attr_setstacksize(&attr, std::size_t{64} << 20);
          pthread_setattr_default_np(&attr);
          pthread_attr_destroy(&attr);
          setrlimit(RLIMIT_AS, &tight);
          struct restore {
            ~restore() {
              rlimit loose{kLimit, kLimit};
              setrlimit(RLIMIT_AS, &loose);
            }
          } raise_again;
          std::thread t([] {});
          t.join();
          form->archive.add_image(immagini(4, 4, 1));
        };
        ::testing::internal::CaptureStdout();
        item.Click();
        return ::testing::internal::GetCapturedStdout();
      },
      {"spawn: not enough memory for the sizes asked"}));
}

TEST_F(AllocationLimits, BeamProbeOfPixelsBeyondTheMemoryIsRefused) {
  form->param_table.set(18, 200.0f);
  form->param_table.set(52, 100.0f);
  form->param_table.set(53, 100.0f);
  form->param_table.set(54, 65536.0f);
  form->param_table.set(55, 65536.0f);
  EXPECT_TRUE(refused_in_child([&] { return run({"Simulate", "Beam", "beam_probe1"}); },
                               {"beam_probe1: a probe of 65536 x 65536 pixels (slots 54, 55) does not fit"}));
}

TEST_F(AllocationLimits, UnionWithAWideSpacerAndHistogramsOfABillionBinsAreRefused) {
  w = open_catalogue();
  select({0, 1});
  form->edit_options().spacer = 10000000;
  EXPECT_TRUE(refused_in_child([&] { return click("imagelineX1"); },
                               {"Union > image->line X: a result of 64 x 20000128 pixels does not fit"}));
  form->edit_options().spacer = 1;
  form->edit_options().his_bin = 1000000000;
  EXPECT_TRUE(refused_in_child([&] { return click("histogs1"); },
                               {"histogs: 1000000000 bins (Options > histo binning) do not fit"}));
}


// An image loop keeps every image it makes: a series whose images do not fit in the memory left is
// refused before the first run. 380 images of 512 x 512 points are 380 MiB (380 x 512 x 512 x 4
// bytes); the address space is held to 400 MiB above what the process maps, so half of it is free.
TEST_F(AllocationLimits, ImageLoopWhoseImagesDoNotFitIsRefused) {
  immagini wave(512, 512, 2);
  wave.set_size(51.2, 51.2);
  wave.set_param(300, 16);
  wave.write_t32("wav1.tif");
  form->param_table.set(21, -1);
  form->edit_options().n_version = 3;
  form->loops[0].set(1, 1, 380, 1);
  EXPECT_TRUE(refused_in_child(
      [&] {
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t mapped = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
        rlimit tight{mapped + (rlim_t{400} << 20), kLimit};
        setrlimit(RLIMIT_AS, &tight);
        const std::string console = run({"Sim_driver", "TEM", "image loop"});
        rlimit loose{kLimit, kLimit};
        setrlimit(RLIMIT_AS, &loose);
        return console;
      },
      {"image loop: 380 images of 512 x 512 points need 380 MB, more than the memory free for them"}));
  EXPECT_FALSE(std::filesystem::exists("diario.txt"));
}

}  // namespace
