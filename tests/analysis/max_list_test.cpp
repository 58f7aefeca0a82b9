// SPDX-License-Identifier: GPL-3.0-or-later
// The maxima list: search window and neighbour rule, merging, edits with their link numbering,
// and the maxima file with its refusals.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "analysis/max_list.h"
#include "image/immagini.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/colors.h"
#include "platform/headless/answers.h"

using marvitel::testing::respond_message;

namespace {

immagini image_of(int rows, int columns, const std::function<double(int, int)>& f) {
  immagini im(rows, columns, 1);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) im.re[i][j] = static_cast<float>(f(i, j));
  im.zoom = 1;
  im.reset_roi();
  return im;
}

std::vector<std::pair<int, int>> positions(const max_list& l) {
  std::vector<std::pair<int, int>> p;
  for (int i = 0; i < l.get_count(); i++)
    p.emplace_back(static_cast<int>(l.at(i).pos.x), static_cast<int>(l.at(i).pos.y));
  return p;
}

std::string quiet(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  f();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

using points = std::vector<std::pair<int, int>>;

}  // namespace

TEST(MaxList, SearchWindowAndNeighbourRule) {
  struct search_case {
    const char* what;
    int rows, columns, radius;
    std::function<double(int, int)> f;
    points expected;
  };
  const std::vector<search_case> cases = {
      // Rows and columns 2 to size - 2 are scanned (the whole image as region).
      // Every row and column is searched, the image's border and corners included.
      {"border and corners", 11, 11, 1,
       [](int i, int j) { return (i == 1 && j == 5) || (i == 2 && j == 2) || (i == 9 && j == 5) || (i == 8 && j == 8) ||
                                         (i == 6 && j == 9) || (i == 5 && j == 1) || (i == 0 && j == 0) ||
                                         (i == 10 && j == 10) || (i == 0 && j == 7) || (i == 4 && j == 10)
                                     ? 1.0
                                     : 0.0; },
       {{0, 0}, {0, 7}, {1, 5}, {2, 2}, {4, 10}, {5, 1}, {6, 9}, {8, 8}, {9, 5}, {10, 10}}},
      // All eight neighbours are compared: a brighter pixel beside it or above it rejects it (the two
      // brighter ones, diagonal to each other and equal, are both maxima).
      {"brighter neighbour in the same row or column", 9, 9, 1,
       [](int i, int j) { return i == 4 && j == 4 ? 1.0 : ((i == 4 && j == 5) || (i == 3 && j == 4) ? 2.0 : 0.0); },
       {{3, 4}, {4, 5}}},
      {"plateau of two in a row", 9, 9, 1, [](int i, int j) { return i == 4 && (j == 4 || j == 5) ? 1.0 : 0.0; },
       {{4, 4}, {4, 5}}},
      // Wide rows are tested eight columns at a time, then column by column at the end.
      {"peaks across the eight-column blocks", 9, 30, 1,
       [](int i, int j) {
         if (i == 5 && j == 13) return 2.0;
         return i == 4 && (j == 2 || j == 9 || j == 10 || j == 12 || j == 17 || j == 26 || j == 27) ? 1.0 : 0.0;
       },
       {{4, 2}, {4, 9}, {4, 10}, {4, 17}, {4, 26}, {4, 27}, {5, 13}}},
      // A pixel whose compared pixels are all as bright is inside a flat area and no maximum: a flat
      // image has none (eight columns at a time too), a flat 3 x 3 top its rim only; two equal
      // diagonal neighbours are both maxima, each having darker ones.
      {"flat image", 12, 30, 1, [](int, int) { return 1.0; }, {}},
      {"flat image, radius 3", 12, 12, 3, [](int, int) { return 1.0; }, {}},
      {"flat top", 9, 9, 1, [](int i, int j) { return std::abs(i - 4) <= 1 && std::abs(j - 4) <= 1 ? 1.0 : 0.0; },
       {{3, 3}, {3, 4}, {3, 5}, {4, 3}, {4, 5}, {5, 3}, {5, 4}, {5, 5}}},
      {"diagonal pair", 9, 9, 1, [](int i, int j) { return (i == 4 && j == 4) || (i == 5 && j == 5) ? 1.0 : 0.0; },
       {{4, 4}, {5, 5}}},
      {"radius 0 takes every pixel above the threshold", 6, 6, 0, [](int i, int j) { return i == 3 || j == 2 ? 1.0 : 0.0; },
       {{0, 2}, {1, 2}, {2, 2}, {3, 0}, {3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}, {4, 2}, {5, 2}}},
  };
  for (const search_case& c : cases) {
    immagini im = image_of(c.rows, c.columns, c.f);
    max_list l;
    l.search(im, c.radius, 0.5f);
    EXPECT_EQ(positions(l), c.expected) << c.what;
    EXPECT_EQ(im.overlay_flags[1], 1);
  }
  // The merge keeps the first of the plateau pair.
  immagini plateau = image_of(9, 9, cases[2].f);
  max_list l;
  l.search(plateau, 1, 0.5f);
  EXPECT_EQ(quiet([&] { l.merge_close(2.0); }).empty(), false);
  EXPECT_EQ(positions(l), (points{{4, 4}}));
  // A maximum on the first row or column survives the merge.
  immagini corner = image_of(9, 9, [](int i, int j) { return (i == 0 && j == 0) || (i == 6 && j == 0) ? 1.0 : 0.0; });
  max_list c;
  c.search(corner, 1, 0.5f);
  quiet([&] { c.merge_close(2.0); });
  EXPECT_EQ(positions(c), (points{{0, 0}, {6, 0}}));
}

// 160 gaussian peaks (sigma 1 px, so a side pixel reads exp(-1/2) = 0.6065) on a 10 px lattice:
// with a minimal distance of 1 the search finds exactly the 160 peaks, the wide rows too; inside a
// region that cuts through peaks it finds only the peaks inside, none of the side pixels of the
// peaks outside.
TEST(MaxList, SearchFindsEachGaussianPeakOnce) {
  const auto peaks = [](int i, int j) {
    double v = 0;
    for (int u = 0; u < 10; u++)
      for (int w = 0; w < 16; w++) {
        const double di = i - (5 + 10 * u), dj = j - (5 + 10 * w);
        v += std::exp(-(di * di + dj * dj) / 2.0);
      }
    return v;
  };
  immagini im = image_of(100, 160, peaks);
  max_list l;
  l.search(im, 1, 0.1f);
  quiet([&] { l.merge_close(1); });
  ASSERT_EQ(l.get_count(), 160);
  for (int k = 0; k < l.get_count(); k++) {
    int r, c;
    l.at(k).pixel(r, c);
    EXPECT_EQ(r % 10, 5) << k;
    EXPECT_EQ(c % 10, 5) << k;
  }
  // Rows 16..33 and columns 36..63 (left, top, right, bottom): the region's edges run beside the
  // peaks at rows 15 and 35 and columns 35 and 65, whose side pixels are inside.
  im.set_roi(image_rect{36, 16, 64, 34});
  max_list inside;
  inside.search(im, 1, 0.1f);
  EXPECT_EQ(positions(inside), (points{{25, 45}, {25, 55}}));
}

// A complex image is searched on its modulus: four spots of modulus 5 with phases 0, 90, 180 and
// 270 degrees are four maxima of value 5 (their real parts are 5, 0, -5 and 0).
TEST(MaxList, SearchOnAComplexImageFindsSpotsOfEveryPhase) {
  immagini im(32, 32, 2);
  const int spots[4][2] = {{8, 8}, {8, 24}, {24, 8}, {24, 24}};
  for (int k = 0; k < 4; k++) {
    const double phase = k * M_PI / 2;
    im.re[spots[k][0]][spots[k][1]] = static_cast<float>(5 * std::cos(phase));
    im.im[spots[k][0]][spots[k][1]] = static_cast<float>(5 * std::sin(phase));
  }
  im.zoom = 1;
  im.reset_roi();
  max_list l;
  quiet([&] { l.search(im, 1, 0.5f); });
  ASSERT_EQ(l.get_count(), 4);
  for (int k = 0; k < 4; k++) {
    EXPECT_EQ(static_cast<int>(l.at(k).pos.x), spots[k][0]) << k;
    EXPECT_EQ(static_cast<int>(l.at(k).pos.y), spots[k][1]) << k;
    EXPECT_NEAR(l.at(k).get_param(0), 5.0, 1e-5) << k;
  }
}

// On a centred display the nearest maximum is the one drawn nearest the point of the picture:
// stored (5, 40) of a 33 x 47 image is drawn at (21, 16), stored (20, 10) at (3, 33).
TEST(MaxList, NearestShownFollowsTheCentredDisplay) {
  immagini im(33, 47, 1);
  max_list l;
  l.add(20, 10, 2);
  l.add(5, 40, 5);
  EXPECT_EQ(l.nearest_shown(im, 21, 16), 0);  // stored places: (20, 10) is nearer
  im.centred = 1;
  EXPECT_EQ(l.nearest_shown(im, 21, 16), 1);
  EXPECT_EQ(l.nearest_shown(im, 3, 33), 0);
  EXPECT_EQ(l.nearest_shown(im, 200, 300, -1), -1);  // nothing within 100 pixels
}

TEST(MaxList, SearchingTwiceMergesBackToTheSameList) {
  immagini im = image_of(40, 40, [](int i, int j) {
    return std::exp(-((i - 10) * (i - 10) + (j - 12) * (j - 12)) / 8.0) + 2 * std::exp(-((i - 25) * (i - 25) + (j - 30) * (j - 30)) / 8.0);
  });
  max_list l;
  l.search(im, 1, 0.1f);
  quiet([&] { l.merge_close(10); });
  const points once = positions(l);
  ASSERT_EQ(once, (points{{10, 12}, {25, 30}}));
  // A second search appends the two peaks again, and the merge drops the copies.
  l.search(im, 1, 0.1f);
  EXPECT_EQ(l.get_count(), 4);
  EXPECT_EQ(quiet([&] { EXPECT_EQ(l.merge_close(10), 2); }).find("0 (10.000000 12.000000)"), 0u);
  EXPECT_EQ(positions(l), once);
}

TEST(MaxList, GrowthKeepsLinksAndRemovalRenumbersThem) {
  max_list l;
  for (int k = 0; k < 10; k++) l.add(10 * k + 5, 7, k);
  EXPECT_EQ(l.get_capacity(), 10);
  l.at(3).links[0] = 4;
  l.at(3).indices[1] = 12;
  EXPECT_EQ(l.add(200, 7, 10.0), 11);
  EXPECT_EQ(l.get_capacity(), 20);
  EXPECT_EQ(l.at(3).links[0], 4);
  EXPECT_EQ(l.at(3).indices[1], 12);

  // A ring 0 -> 1 -> 2 -> 3 -> 0: removing 1 moves 2 and 3 down with their links renumbered, and
  // the link to the removed maximum is dropped rather than left pointing at its successor.
  max_list ring;
  for (int k = 0; k < 4; k++) ring.add(10 + 10 * k, 10, k);
  for (int k = 0; k < 4; k++) ring.at(k).links[0] = (k + 1) % 4;
  ring.at(2).indices[0] = 7;
  ring.remove(1);
  ASSERT_EQ(ring.get_count(), 3);
  EXPECT_EQ(positions(ring), (points{{10, 10}, {30, 10}, {40, 10}}));
  EXPECT_EQ(ring.at(0).links[0], -1);
  EXPECT_EQ(ring.at(1).links[0], 2);
  EXPECT_EQ(ring.at(2).links[0], 0);
  EXPECT_EQ(ring.at(1).indices[0], 7);
  ring.remove(-1);
  ring.remove(3);
  ring.remove_in_rect(100, 100, 200, 200);
  EXPECT_EQ(positions(ring), (points{{10, 10}, {30, 10}, {40, 10}}));
  ring.remove_in_rect(5, 25, 15, 35);  // left, top, right, bottom: holds (30, 10)
  EXPECT_EQ(positions(ring), (points{{10, 10}, {40, 10}}));
  EXPECT_EQ(ring.at(1).links[0], 0);
}

TEST(MaxList, NearestWithinOneHundredPixels) {
  max_list l;
  EXPECT_EQ(l.nearest(5, 5), 0);
  EXPECT_EQ(l.nearest(5, 5, -1), -1);
  l.add(10, 10, 1);
  l.add(30, 10, 1);
  l.add(20, 10, 1);
  EXPECT_EQ(l.nearest(25, 10), 1);  // 1 and 2 equally near: the first
  EXPECT_EQ(l.nearest(300, 300), 0);
  EXPECT_EQ(l.nearest(300, 300, -1), -1);
  EXPECT_EQ(l.brightest(), 0);
  int r, c;
  l.mean_position(r, c);
  EXPECT_EQ(r, 20);
  EXPECT_EQ(c, 10);
}

TEST(MaxList, MaximaFileRoundTripAndRefusals) {
  immagini im = image_of(64, 64, [](int, int) { return 0.0; });
  max_list l;
  l.add(10, 20, 1.5);
  l.add(30, 40, 2.5);
  l.add(50, 12, 0.25);
  l.at(1).set_position(vettore(30.75, 40.5));
  l.at(0).links[0] = 1;
  l.at(1).links[1] = 2;
  l.at(2).links[2] = 0;
  ASSERT_EQ(l.save("max.max"), 0);
  std::ifstream saved("max.max");
  std::string first, second, third;
  std::getline(saved, first);
  std::getline(saved, second);
  std::getline(saved, third);
  EXPECT_EQ(first, "3");
  EXPECT_EQ(second, "#####");
  EXPECT_EQ(third, "0 10 20 1.5 1 -1 -1");

  max_list back;
  EXPECT_EQ(quiet([&] { EXPECT_EQ(back.load("max.max", im), 0); }).find("pos 1 (30.75 40.5)"),
            0u + std::string("pos 0 (10 20)\n").size());
  EXPECT_EQ(positions(back), (points{{10, 20}, {30, 40}, {50, 12}}));
  // A refined position between pixels comes back as written, not truncated to its pixel.
  EXPECT_EQ(back.at(1).pos.x, 30.75);
  EXPECT_EQ(back.at(1).pos.y, 40.5);
  EXPECT_EQ(back.at(1).get_param(0), 2.5);
  EXPECT_EQ(back.at(0).links[0], 1);
  EXPECT_EQ(back.at(1).links[1], 2);
  EXPECT_EQ(back.at(2).links[2], 0);
  EXPECT_EQ(im.overlay_flags[1], 1);

  // Bad files: a message, and the list as it was.
  struct bad_file {
    const char* what;
    const char* text;  // null: no file
    const char* message;
  };
  const bad_file bad[] = {
      {"missing", nullptr, "cannot read"},
      {"empty", "", "no count"},
      {"negative count", "-2\n#####\n", "no count"},
      {"truncated", "3\n#####\n0 1 2 3.0 -1 -1 -1\n1 4 5 6.0 -1", "truncated or not numeric"},
      {"non-numeric", "2\n#####\n0 1 2 3.0 -1 -1 -1\n1 4 x 6.0 -1 -1 -1\n", "truncated or not numeric"},
      {"comma decimal", "1\n#####\n0 1,5 2 3.0 -1 -1 -1\n", "truncated or not numeric"},
  };
  for (const bad_file& b : bad) {
    std::remove("bad.max");
    if (b.text != nullptr) std::ofstream("bad.max") << b.text;
    respond_message(ui::mrOk, b.message);
    EXPECT_EQ(back.load("bad.max", im), -1) << b.what;
    EXPECT_EQ(positions(back), (points{{10, 20}, {30, 40}, {50, 12}})) << b.what;
    EXPECT_EQ(back.at(0).links[0], 1) << b.what;
  }
  respond_message(ui::mrOk, "cannot write");
  EXPECT_EQ(back.save("no/such/folder/max.max"), -2);

  // A file of no maxima adds nothing but still draws the marks.
  std::ofstream("none.max") << "0\n#####\n";
  immagini other = image_of(32, 32, [](int, int) { return 0.0; });
  EXPECT_EQ(back.load("none.max", other), 0);
  EXPECT_EQ(back.get_count(), 3);
  EXPECT_EQ(other.overlay_flags[1], 1);
  ASSERT_NE(other.overlay_bitmaps[0], nullptr);
}

// Faint maxima keep their values through the file: 1e-7 .. 4e-7 read back as written (not as 0),
// and the brightest stays the brightest.
TEST(MaxList, MaximaFileKeepsEveryDigitOfTheValues) {
  immagini im = image_of(64, 64, [](int, int) { return 0.0; });
  max_list l;
  const double values[4] = {1e-7, 4e-7, 2.5e-7, 3.123456789e-7};
  for (int k = 0; k < 4; k++) l.add(10 + 5 * k, 20, values[k]);
  ASSERT_EQ(l.save("faint.max"), 0);
  max_list back;
  quiet([&] { EXPECT_EQ(back.load("faint.max", im), 0); });
  ASSERT_EQ(back.get_count(), 4);
  for (int k = 0; k < 4; k++) EXPECT_EQ(back.at(k).get_param(0), values[k]) << k;
  EXPECT_EQ(back.brightest(), 1);
}

TEST(MaxList, MarksAreRedCirclesOnTheFirstOverlay) {
  immagini im = image_of(64, 64, [](int, int) { return 0.0; });
  max_list l;
  l.min_distance = 10;  // mark radius 4
  l.add(30, 20, 1);
  l.draw_maxima(im);
  ASSERT_NE(im.overlay_bitmaps[0], nullptr);
  const gfx::Bitmap& b = *im.overlay_bitmaps[0];
  EXPECT_EQ(b.Width(), 64);
  EXPECT_EQ(l.mark_radius, 4);
  int red = 0;
  for (int x = 0; x < 64; x++)
    for (int y = 0; y < 64; y++)
      if (b.GetPixel(x, y) == gfx::clRed) {
        red++;
        EXPECT_LE(std::abs(x - 20), 4);
        EXPECT_LE(std::abs(y - 30), 4);
      }
  EXPECT_GT(red, 8);
  EXPECT_NE(b.GetPixel(20, 30), gfx::clRed);  // an outline, not a disc
  // The mask paints discs of the radius about every maximum.
  immagini mask = image_of(64, 64, [](int, int) { return 5.0; });
  l.paint_mask(mask, 3.0f);
  EXPECT_EQ(mask.re[30][20], 1.0f);
  EXPECT_EQ(mask.re[32][21], 1.0f);
  EXPECT_EQ(mask.re[33][20], 0.0f);  // distance 3 is outside
  EXPECT_EQ(mask.re[0][0], 0.0f);
}

// A search radius past the image compares every pixel with the whole image: the search takes the
// same work at every radius (radius 10000 on 400 x 400 once took 9.5 s, 2048 x 2048 two hours) and
// finds what comparing every pixel of the square finds. Closed forms: the highest of separate
// peaks alone at a radius past the image; at radius 3, each of the peaks 8 pixels apart (a cos^2
// lattice tops every 8 pixels at rows and columns 4 + 8 k); with a NaN pixel among them nothing
// changes.
TEST(MaxList, SearchRadiusPastTheImageFindsTheHighestPeakAtOnce) {
  const int n = 400;
  immagini im = image_of(n, n, [](int i, int j) {
    const double a = std::cos(M_PI * (i - 4) / 8.0), b = std::cos(M_PI * (j - 4) / 8.0);
    return a * a * b * b + (i == 204 && j == 100 ? 0.5 : 0.0);
  });
  max_list wide;
  const auto began = std::chrono::steady_clock::now();
  wide.search(im, 10000, 0.5f);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(), 3.0);
  EXPECT_EQ(positions(wide), (points{{204, 100}}));
  im.re[17][33] = std::nanf("");
  max_list three;
  three.search(im, 3, 0.5f);
  ASSERT_EQ(three.get_count(), 50 * 50);
  for (const auto& [row, column] : positions(three)) {
    EXPECT_EQ((row - 4) % 8, 0) << row;
    EXPECT_EQ((column - 4) % 8, 0) << column;
  }
}
