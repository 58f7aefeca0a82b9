// SPDX-License-Identifier: GPL-3.0-or-later
// The image catalogue, the colour-scale window and the about box on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QWidget>

#include <cstdlib>

#include "image/render.h"
#include "mainwindow/aboutmask.h"
#include "mainwindow/colour_scale_window.h"
#include "mainwindow/form1.h"
#include "mainwindow/image_catalogue.h"
#include "platform/qt/qt_backend.h"
#include "tests/qt/offscreen_main_window.h"

namespace {

// Grabs the whole window and crops it to part's rectangle, found by mapping part's origin into
// window coordinates; each call takes a fresh grab.
QImage grab_of(QWidget* window, QWidget* part) {
  const QImage shot = window->grab().toImage();
  return shot.copy(QRect(part->mapTo(window, QPoint(0, 0)), part->size()));
}

// Writes a picture only when MARVITEL_SHOT_DIR is set, under that directory with the given file
// name; otherwise nothing is saved.
void save_shot(QWidget* window, const char* name) {
  if (const char* dir = std::getenv("MARVITEL_SHOT_DIR")) window->grab().toImage().save(QString(dir) + "/" + name);
}

}  // namespace

TEST(CatalogueScreen, ListsTheArchiveImagesAndShowsTheSerieControls) {
  ASSERT_TRUE(install_offscreen_backend());
  build_main_window();
  // The three images go into the archive before the catalogue opens, so it has them to list when
  // it is shown.
  for (const char* n : {"first image", "second image", "third image"}) {
    immagini image(4, 4, 1);
    image.set_name(n);
    Form1->archive.add_image(image);
  }
  Form1->MainMenu1->find_item("image1")->Click();
  Tim_mask* w = im_mask;
  ASSERT_NE(w, nullptr);
  QCoreApplication::processEvents();
  testing::internal::GetCapturedStdout();
  QWidget* window = qtbackend::widget_of(*w);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), QString("image catalogue"));
  auto* list = qobject_cast<QListWidget*>(qtbackend::widget_of(*w->im_lista));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(1)->text(), QString("second image"));
  save_shot(window, "image_catalogue.png");
  // The list has text on it: dark pixels in its area.
  const QImage shot = grab_of(window, list);
  // Dark means qGray under 100; more than 30 such pixels in the list area means the names were
  // drawn, not only the list's background.
  int dark = 0;
  for (int y = 0; y < shot.height(); y++)
    for (int x = 0; x < shot.width(); x++) dark += qGray(shot.pixel(x, y)) < 100;
  EXPECT_GT(dark, 30);
  // The data cube group with its buttons, band edges and extract choice.
  QWidget* cube = qtbackend::widget_of(*w->cube_box);
  ASSERT_NE(cube, nullptr);
  EXPECT_TRUE(cube->isVisible());
  const QImage group = grab_of(window, cube);
  int cube_dark = 0;
  for (int y = 0; y < group.height(); y++)
    for (int x = 0; x < group.width(); x++) cube_dark += qGray(group.pixel(x, y)) < 100;
  // The group is held to a higher bar, 200 dark pixels, as it carries several captions.
  EXPECT_GT(cube_dark, 200) << "captions of the data cube group";
  QWidget* preload = qtbackend::widget_of(*w->Button7);
  ASSERT_NE(preload, nullptr);
  EXPECT_TRUE(preload->isVisible());
  // Button7's left edge must lie right of the list's right edge: with the list at x 10 and 200
  // wide, the button must start past x 210.
  EXPECT_GT(preload->mapTo(window, QPoint(0, 0)).x(), list->mapTo(window, QPoint(0, 0)).x() + list->width());
  Form1->Free();
  QCoreApplication::processEvents();
}

TEST(ColourScaleScreen, ShowsTheStripInThePalette) {
  ASSERT_TRUE(install_offscreen_backend());
  build_main_window();
  testing::internal::GetCapturedStdout();
  // A right press on tool button 14 is what opens the colour-scale window and sets colosc.
  Form1->tool_buttons[14]->user_mouse_down(ui::mbRight, {}, 2, 2);
  Tcolosc* w = colosc;
  ASSERT_NE(w, nullptr);
  w->Button13Click(nullptr);  // Rainbow
  QCoreApplication::processEvents();
  QWidget* window = qtbackend::widget_of(*w);
  QWidget* strip = qtbackend::widget_of(*w->imasc);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(strip, nullptr);
  save_shot(window, "colour_scale.png");
  const QImage shot = grab_of(window, strip);
  // Column i of the strip shows the palette entry of level i 255 / 254.
  for (int i : {10, 128, 240}) {
    // Integer division maps column to level: 10·255/254 = 2550/254 = 10, 128·255/254 = 32640/254 =
    // 128, 240·255/254 = 61200/254 = 240, so each of these columns shows its own level; the TColor
    // is read with red in the low byte, then green, then blue.
    const TColor c = colour_of_level(i * 255 / 254);
    const QColor got(shot.pixel(i, 10));
    EXPECT_EQ(got.red(), static_cast<int>(c & 0xFF)) << i;
    EXPECT_EQ(got.green(), static_cast<int>((c >> 8) & 0xFF)) << i;
    EXPECT_EQ(got.blue(), static_cast<int>((c >> 16) & 0xFF)) << i;
  }
  Form1->Free();
  QCoreApplication::processEvents();
}

TEST(AboutScreen, ShowsVersionBuildTypeAndLatest) {
  ASSERT_TRUE(install_offscreen_backend());
  build_main_window();
  // With MARVITEL_VERSION_URL removed the box is expected to show "---" as the latest version.
  unsetenv("MARVITEL_VERSION_URL");
  auto* box = new Taboutmask(&::Application);
  box->Show();
  QCoreApplication::processEvents();
  testing::internal::GetCapturedStdout();
  QWidget* window = qtbackend::widget_of(*box);
  ASSERT_NE(window, nullptr);
  save_shot(window, "about_box.png");
  auto* version = qobject_cast<QLabel*>(qtbackend::widget_of(*box->Label2));
  auto* type = qobject_cast<QLabel*>(qtbackend::widget_of(*box->types));
  auto* latest = qobject_cast<QLabel*>(qtbackend::widget_of(*box->L));
  ASSERT_NE(version, nullptr);
  ASSERT_NE(type, nullptr);
  ASSERT_NE(latest, nullptr);
  EXPECT_EQ(version->text(), QString(marvitel_version_text));
  EXPECT_EQ(type->text(), QString("type: compatibility"));
  EXPECT_EQ(latest->text(), QString("---"));
  // The box was built by the test itself, not through the main window's menus, so it is released
  // here before the main window is freed.
  box->Release();
  Form1->Free();
  QCoreApplication::processEvents();
}
