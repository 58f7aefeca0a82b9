// SPDX-License-Identifier: GPL-3.0-or-later
// The image archive bound to real controls of a test form: operands, thumbnails, markers, paging,
// deletion, clearing, the second list's last place, and work on a selection.
#include "image/gestore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "image/immagini.h"
#include "image/render.h"
#include "platform/gfx/bitmap.h"
#include "platform/ui/edits.h"
#include "platform/ui/form.h"
#include "platform/ui/graphic_controls.h"
#include "platform/ui/ranges.h"

namespace {

constexpr TColor blank_colour = 0x000000;

// An 8 x 8 image, 0 everywhere except column `k`, which is 1: its picture shows where it came from.
immagini tagged(int k, int rows = 8) {
  immagini image(rows, 8, 1);
  image.renderable = 1;
  image.reset_roi();
  for (int i = 0; i < rows; i++) image.re[i][k % 8] = 1.0f;
  image.set_name(("tag" + std::to_string(k)).c_str());
  return image;
}

// Column of the bright stripe of a tagged picture (-1 when none).
int stripe(const gfx::Bitmap* picture) {
  if (picture == nullptr) return -1;
  for (int x = 0; x < 8; x++)
    if (picture->GetPixel(x, 3) == clWhite) return x;
  return -1;
}

bool is_blank(const gfx::Bitmap* picture) {
  if (picture == nullptr) return false;
  for (int y = 0; y < picture->Height(); y++)
    for (int x = 0; x < picture->Width(); x++)
      if (picture->GetPixel(x, y) != blank_colour) return false;
  return true;
}

class ArchiveTest : public ::testing::Test {
 protected:
  ArchiveTest() : form(nullptr) {
    view1 = ui::make<ui::Image>(&form, &form, "immago1", 0, 0, 360, 360);
    view2 = ui::make<ui::Image>(&form, &form, "immago2", 370, 0, 360, 360);
    for (int s = 0; s < 6; s++) {
      arc[s] = ui::make<ui::Image>(&form, &form, "arc" + std::to_string(s + 1), 64 * s + 8, 400, 51, 51);
      farc[s] = ui::make<ui::Image>(&form, &form, "farc" + std::to_string(s + 1), 64 * s + 8, 464, 51, 51);
    }
    const char* marker_names[3] = {"fuocored", "fuocoblu", "fuocogia"};
    for (int k = 0; k < 3; k++) markers[k] = ui::make<ui::Shape>(&form, &form, marker_names[k], 0, 0, 8, 8);
    scrollax = ui::make<ui::ScrollBar>(&form, &form, "scrollax", 0, 362, 360, 16);
    scrollay = ui::make<ui::ScrollBar>(&form, &form, "scrollay", 362, 0, 16, 360);
    scrollax2 = ui::make<ui::ScrollBar>(&form, &form, "scrollax2", 370, 362, 360, 16);
    scrollay2 = ui::make<ui::ScrollBar>(&form, &form, "scrollay2", 732, 0, 16, 360);
    off_set = ui::make<ui::Edit>(&form, &form, "off_set", 400, 400, 30, 20);
  }

  void SetUp() override {
    archive.set_first_visible(0, 0);
    archive.set_first_visible(0, 1);
  }

  // Binds the archive as the main window does at start.
  void bind() {
    for (int s = 0; s < 6; s++) {
      archive.set_thumb_image(s, arc[s]);
      archive.set_thumb_image2(s, farc[s]);
    }
    archive.set_thumb_image(6, arc[5]);
    archive.set_thumb_image2(6, farc[5]);
    archive.set_thumb_image(-1, view1);
    archive.set_thumb_image(-2, view2);
    for (int k = 0; k < 3; k++) archive.set_marker_shape(k, markers[k]);
    archive.set_scroll_bars(scrollax, scrollay);
    archive.set_scroll_bars2(scrollax2, scrollay2);
    archive.set_view_size(360, 360);
  }

  void add_tagged(int n) {
    for (int k = 0; k < n; k++) archive.add_image(tagged(k));
  }

  ui::Form form;
  ui::Image* view1;
  ui::Image* view2;
  ui::Image* arc[6];
  ui::Image* farc[6];
  ui::Shape* markers[3];
  ui::ScrollBar *scrollax, *scrollay, *scrollax2, *scrollay2;
  ui::Edit* off_set;
  gestore archive;
};

TEST_F(ArchiveTest, EmptyArchiveGivesTheHiddenImage) {
  bind();
  immagini& hidden = archive.get_image(0);
  EXPECT_EQ(&archive.get_arg(1), &hidden);
  EXPECT_EQ(&archive.get_arg(2), &hidden);
  EXPECT_EQ(&archive.get_arg(3), &hidden);
  EXPECT_EQ(hidden.nx, 2);
  EXPECT_FLOAT_EQ(hidden.re[1][0], 0.0f);
  EXPECT_FALSE(archive.has_arg(1));
  EXPECT_EQ(archive.count(), 1);
  EXPECT_EQ(archive.count_all(), 2);
  EXPECT_EQ(&archive.get_image(5), &hidden);
  EXPECT_EQ(&archive.get_image_in(1, 1), &hidden);
  EXPECT_EQ(archive.get_arg1_index(), -1);
}

TEST_F(ArchiveTest, AddedImageIsADeepCopyDrawnAsArg1) {
  bind();
  immagini source = tagged(3);
  EXPECT_EQ(archive.add_image(source), 0);
  source.re[0][3] = 99.0f;
  EXPECT_FLOAT_EQ(archive.get_arg(1).re[0][3], 1.0f);
  EXPECT_TRUE(archive.has_arg(1));
  EXPECT_EQ(archive.get_arg1_index(), 0);
  EXPECT_EQ(archive.get_arg(1).renderable, 1);
  // Drawn into the first thumbnail and the first view, marker over the first thumbnail.
  EXPECT_EQ(stripe(arc[0]->Picture()), 3);
  EXPECT_EQ(stripe(view1->Picture()), 3);
  EXPECT_EQ(view1->Hint(), "tag3|mah");
  EXPECT_TRUE(markers[0]->Visible());
  EXPECT_EQ(markers[0]->Left(), 11);
  EXPECT_EQ(markers[0]->Top(), 7);

  EXPECT_EQ(archive.add_image(tagged(5)), 1);
  EXPECT_EQ(stripe(arc[1]->Picture()), 5);
  EXPECT_EQ(stripe(view1->Picture()), 5);
  EXPECT_EQ(markers[0]->Left(), 75);

  // A picture wider than the view gets a scroll range.
  EXPECT_EQ(scrollax->Max(), 0);
  immagini wide(4, 1000, 1);
  archive.add_image(wide);
  EXPECT_EQ(scrollax->Max(), 18);
  EXPECT_EQ(scrollay->Max(), 0);
}

// A result handed over with std::move keeps its pixels, name and header without a copy: the
// archive holds the very planes and the source is left without any.
TEST_F(ArchiveTest, MovedImageIsTakenOverWhole) {
  bind();
  immagini source = tagged(4);
  source.set_param(7.5f, 12);
  float* const row = source.re[1];
  EXPECT_EQ(archive.add_image(std::move(source)), 0);
  immagini& held = archive.get_arg(1);
  EXPECT_EQ(held.re[1], row);
  EXPECT_FLOAT_EQ(held.re[0][4], 1.0f);
  EXPECT_FLOAT_EQ(held.get_param(12), 7.5f);
  EXPECT_EQ(view1->Hint(), "tag4|mah");
  EXPECT_EQ(stripe(view1->Picture()), 4);
  EXPECT_EQ(source.re, nullptr);
  EXPECT_EQ(source.nx, 0);
}

// The first view of an added image whose thumbnail is drawn too gets what a rendering of the image
// gives it: the same picture, size, hint and grey picture, with or without things drawn over the picture.
TEST_F(ArchiveTest, FirstViewAndFileAreThoseOfARenderingOfTheAddedImage) {
  bind();
  ui::Form other(nullptr);
  ui::Image* fresh = ui::make<ui::Image>(&other, &other, "immago1", 0, 0, 360, 360);
  auto pixels = [](const gfx::Bitmap* b) {
    std::vector<TColor> out;
    for (int y = 0; y < b->Height(); y++)
      for (int x = 0; x < b->Width(); x++) out.push_back(b->GetPixel(x, y));
    return out;
  };
  for (int variant = 0; variant < 4; variant++) {
    SCOPED_TRACE(variant);
    immagini image(300, 420, 1);
    image.renderable = 1;
    for (int i = 0; i < 300; i++)
      for (int j = 0; j < 420; j++)
        image.re[i][j] = static_cast<float>(std::sin(0.05 * i * (variant + 1)) + 0.002 * j);
    image.roi_centre();
    image.set_contrast_mode(variant == 1 ? 0 : 1);
    if (variant == 2) {
      build_colour_map(1, 6);  // HotRust: a map that is not black at every level
      image.set_colour_map(1);
    }
    if (variant == 3) image.overlay_flags[4] = 1;  // region frame drawn over the picture
    image.set_name(("map" + std::to_string(variant)).c_str());
    archive.add_image(image);
    gfx::Bitmap grey, grey_again;
    ASSERT_TRUE(last_grey_picture(grey));
    const std::vector<TColor> saved = pixels(&grey);
    const std::vector<TColor> shown = pixels(view1->Picture());
    immagini again(archive.get_arg(1));
    ASSERT_EQ(again.render(fresh, 360, 360), 1);
    ASSERT_TRUE(last_grey_picture(grey_again));
    EXPECT_EQ(pixels(&grey_again), saved);
    EXPECT_EQ(pixels(fresh->Picture()), shown);
    EXPECT_EQ(view1->Width(), fresh->Width());
    EXPECT_EQ(view1->Height(), fresh->Height());
    EXPECT_EQ(view1->Hint(), fresh->Hint());
    EXPECT_FALSE(is_blank(arc[variant]->Picture()));  // the thumbnail was drawn first
  }
}

TEST_F(ArchiveTest, SeventhImageUsesSlotSixAndTheEighthIsDrawnInTheViewOnly) {
  bind();
  add_tagged(6);
  EXPECT_EQ(archive.add_image(tagged(6)), 6);
  EXPECT_EQ(stripe(arc[5]->Picture()), 6);  // slot 6 shares the sixth thumbnail
  EXPECT_EQ(stripe(view1->Picture()), 6);
  EXPECT_FALSE(markers[0]->Visible());
  EXPECT_EQ(archive.add_image(tagged(7)), 7);
  EXPECT_EQ(archive.get_arg1_index(), 7);
  EXPECT_EQ(stripe(view1->Picture()), 7);  // arg1 is always shown in the first view
  EXPECT_EQ(stripe(arc[5]->Picture()), 6);  // off the strip: no thumbnail
  EXPECT_EQ(archive.count(), 9);
}

TEST_F(ArchiveTest, ImagesKeepTheirStateWhileTheListGrows) {
  bind();
  add_tagged(1);
  immagini& first = archive.get_arg(1);
  first.image_kind = 4;
  first.set_contrast_window(-5, 5);
  first.phase_colour = 1;
  add_tagged(3);
  immagini& again = archive.get_image(1);
  EXPECT_EQ(again.image_kind, 4);
  EXPECT_FLOAT_EQ(again.window_low, -5.0f);
  EXPECT_EQ(again.phase_colour, 1);
}

TEST_F(ArchiveTest, SelectionBySlot) {
  EXPECT_EQ(archive.select_arg1(0, 1, 0), -3);  // nothing bound
  EXPECT_EQ(archive.select_arg2(0, 1), -4);
  EXPECT_EQ(archive.select_arg3(0, 1), -4);
  bind();
  add_tagged(3);
  EXPECT_EQ(archive.select_arg1(7, 1, 0), -1);
  EXPECT_EQ(archive.select_arg1(-1, 1, 0), -2);
  EXPECT_EQ(archive.select_arg1(3, 1, 0), 0);  // an empty thumbnail changes nothing
  EXPECT_EQ(archive.get_arg1_index(), 2);

  EXPECT_EQ(archive.select_arg1(0, 1, 0), 1);
  EXPECT_EQ(archive.get_arg1_index(), 0);
  EXPECT_EQ(stripe(view1->Picture()), 0);
  EXPECT_EQ(markers[0]->Left(), 11);

  EXPECT_EQ(archive.select_arg2(1, 1), 1);
  EXPECT_EQ(&archive.get_arg(2), &archive.get_image(2));
  EXPECT_EQ(stripe(view2->Picture()), 1);
  EXPECT_EQ(view2->Width(), 12);  // the picture (8 columns and its band) is narrower than the view
  EXPECT_TRUE(markers[1]->Visible());
  EXPECT_EQ(markers[1]->Left(), 75);

  EXPECT_FALSE(markers[2]->Visible());
  EXPECT_EQ(archive.select_arg3(2, 1), 1);
  EXPECT_EQ(&archive.get_arg(3), &archive.get_image(3));
  EXPECT_TRUE(markers[2]->Visible());
  EXPECT_EQ(markers[2]->Left(), 139);
}

TEST_F(ArchiveTest, DeletingTheArg1ImageBlanksTheView) {
  bind();
  add_tagged(3);  // arg1 is the third image
  EXPECT_EQ(archive.delete_image(4, 1), 0);  // empty slot
  EXPECT_EQ(archive.delete_image(3, 1), 1);
  EXPECT_EQ(archive.count(), 3);
  EXPECT_FALSE(archive.has_arg(1));
  EXPECT_TRUE(is_blank(view1->Picture()));
  EXPECT_FALSE(markers[0]->Visible());
}

TEST_F(ArchiveTest, DeletingInFrontOfAnOperandKeepsItOnTheSameImage) {
  bind();
  add_tagged(4);
  archive.select_arg2(1, 1);  // tag1
  archive.select_arg1(3, 1, 0);  // tag3
  EXPECT_EQ(archive.delete_image(1, 1), 1);
  EXPECT_EQ(archive.get_arg1_index(), 2);
  EXPECT_STREQ(archive.get_arg(1).name, "tag3");
  EXPECT_STREQ(archive.get_arg(2).name, "tag1");
  EXPECT_EQ(stripe(view1->Picture()), 3);
  EXPECT_EQ(markers[0]->Left(), 139);
  EXPECT_EQ(markers[1]->Left(), 11);
  EXPECT_EQ(archive.delete_image(0, 1), 0);  // the hidden image is never removed
}

TEST_F(ArchiveTest, ClearingAListClearsItsOperands) {
  bind();
  add_tagged(3);
  archive.select_arg2(0, 1);
  archive.add_image2(tagged(6));  // arg1 now names the second list
  archive.select_arg3(0, 1);
  archive.clear_list();
  EXPECT_EQ(archive.count(), 1);
  EXPECT_TRUE(is_blank(arc[0]->Picture()));
  EXPECT_TRUE(is_blank(view2->Picture()));
  EXPECT_FALSE(archive.has_arg(2));
  EXPECT_FALSE(archive.has_arg(3));
  // arg1 lies in the second list and keeps its image.
  EXPECT_TRUE(archive.has_arg(1));
  EXPECT_STREQ(archive.get_arg(1).name, "tag6");
  archive.clear_list2();
  EXPECT_FALSE(archive.has_arg(1));
  EXPECT_TRUE(is_blank(view1->Picture()));
  EXPECT_TRUE(is_blank(farc[0]->Picture()));
}

TEST_F(ArchiveTest, PagingTheStripMovesMarkersAndThumbnails) {
  bind();
  EXPECT_EQ(archive.scroll_list(1, 0), 0);  // only the hidden image
  EXPECT_EQ(archive.get_first_visible(), 0);
  add_tagged(8);
  archive.select_arg1(2, 1, 0);
  // ">" as the window does it: move, show the index, place the markers, redraw the strip.
  const int first = archive.scroll_list(1, 0);
  off_set->SetText(std::to_string(first));
  archive.place_markers();
  archive.draw_thumbnails(1);
  EXPECT_EQ(off_set->Text(), "1");
  EXPECT_EQ(markers[0]->Left(), 64 * 1 + 11);
  EXPECT_EQ(stripe(arc[0]->Picture()), 1);
  EXPECT_EQ(stripe(arc[5]->Picture()), 6);

  // "<<" and ">>"; the clamping keeps the index in 0..count.
  EXPECT_EQ(archive.set_first_visible(archive.count() - 2, 0), 7);
  archive.place_markers();
  archive.draw_thumbnails(1);
  EXPECT_EQ(stripe(arc[0]->Picture()), 7);
  EXPECT_TRUE(is_blank(arc[1]->Picture()));
  EXPECT_FALSE(markers[0]->Visible());
  EXPECT_EQ(archive.scroll_list(50, 0), 9);
  EXPECT_EQ(archive.scroll_list(-50, 0), 0);
  EXPECT_EQ(archive.select_arg1(5, 1, 0), 1);  // slot 5 now names the sixth image
  EXPECT_STREQ(archive.get_arg(1).name, "tag5");
}

TEST_F(ArchiveTest, SecondListKeepsEveryResult) {
  bind();
  for (int k = 0; k < 6; k++) EXPECT_EQ(archive.add_image2(tagged(k)), k);
  EXPECT_EQ(stripe(farc[5]->Picture()), 5);
  EXPECT_EQ(archive.add_image2(tagged(6)), 6);
  // The seventh result is arg1 and visible in the first view and in the sixth thumbnail.
  EXPECT_STREQ(archive.get_arg(1).name, "tag6");
  EXPECT_EQ(stripe(view1->Picture()), 6);
  EXPECT_EQ(stripe(farc[5]->Picture()), 6);
  EXPECT_EQ(markers[0]->Top(), 71);
  // Later results are appended, never written over an earlier one.
  EXPECT_EQ(archive.add_image2(tagged(7)), 7);
  EXPECT_EQ(archive.add_image2(tagged(8)), 8);
  EXPECT_EQ(archive.count_all(), 1 + 10);
  EXPECT_STREQ(archive.get_arg(1).name, "tag8");
  EXPECT_EQ(stripe(view1->Picture()), 0);  // column 8 % 8
  for (int k = 0; k < 9; k++) {
    const std::string name = "tag" + std::to_string(k);
    EXPECT_STREQ(archive.get_image_in(k + 1, 1).name, name.c_str());
  }
  // Each is reached by moving the strip.
  EXPECT_EQ(archive.scroll_list(3, 1), 3);
  archive.draw_thumbnails(2);
  EXPECT_EQ(stripe(farc[3]->Picture()), 6);
  EXPECT_EQ(stripe(farc[4]->Picture()), 7);
  EXPECT_EQ(archive.select_arg1(4, 2, 0), 1);
  EXPECT_STREQ(archive.get_arg(1).name, "tag7");
  EXPECT_EQ(archive.select_arg1(5, 2, 0), 1);
  EXPECT_STREQ(archive.get_arg(1).name, "tag8");
}

TEST_F(ArchiveTest, Arg1ImageIsOverwrittenOnlyBySameSize) {
  bind();
  add_tagged(1);
  immagini same = tagged(4);
  archive.set_arg1_image(same);
  EXPECT_STREQ(archive.get_arg(1).name, "tag4");
  archive.set_arg1_image(tagged(5, 4));
  EXPECT_STREQ(archive.get_arg(1).name, "tag4");
  archive.draw_arg1();
  EXPECT_EQ(stripe(view1->Picture()), 4);
}

TEST_F(ArchiveTest, OperationOnASelection) {
  bind();
  add_tagged(3);
  const int flags[3] = {1, 0, 1};
  EXPECT_EQ(archive.set_selection(flags), 2);
  testing::internal::CaptureStdout();
  archive.apply_selected(
      [](immagini& result, immagini& source, double a, double) {
        result = source;
        result.re[0][0] = static_cast<float>(a);
      },
      42.0, 0.0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "executed for n=1\nexecuted for n=3\n");
  ASSERT_EQ(archive.count(), 6);
  EXPECT_STREQ(archive.get_image(4).name, "tag0");
  EXPECT_STREQ(archive.get_image(5).name, "tag2");
  EXPECT_FLOAT_EQ(archive.get_image(5).re[0][0], 42.0f);
  EXPECT_TRUE(archive.sel_mask.empty());

  EXPECT_EQ(archive.select_all(), 5);
  testing::internal::CaptureStdout();
  archive.apply_selected4([](immagini& result, immagini& source, int, int, int, int) { result = source; }, 1, 2, 3, 4);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(archive.count(), 11);
}

TEST(ThumbName, ListAndNumber) {
  struct Case {
    const char* name;
    int number, list;
  };
  for (Case c : {Case{"farc3", 3, 2}, Case{"arc5", 5, 1}, Case{"arc", 0, 1}, Case{"farc12", 12, 2}}) {
    int number = -1, list = -1;
    EXPECT_EQ(parse_thumb_name(c.name, number, list), c.number) << c.name;
    EXPECT_EQ(number, c.number) << c.name;
    EXPECT_EQ(list, c.list) << c.name;
  }
}

}  // namespace
