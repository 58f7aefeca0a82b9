// SPDX-License-Identifier: GPL-3.0-or-later
// The image catalogue opened on a headless main window, with images put into the archive and list
// items selected.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "mainwindow/image_catalogue.h"
#include "tests/mainwindow/menu_fixture.h"

namespace menu_testing {

class CatalogueFixture : public MenuFixture {
 protected:
  Tim_mask* open_catalogue() {
    ::testing::internal::CaptureStdout();
    form->MainMenu1->find_item("image1")->Click();
    ::testing::internal::GetCapturedStdout();
    return im_mask;
  }
  // Refills the list and selects the items (archive images index - 1).
  void select(std::initializer_list<int> items) {
    w->refresh_list();
    for (int i = 0; i < w->im_lista->Count(); i++) w->im_lista->SetSelected(i, false);
    for (int i : items) w->im_lista->SetSelected(i, true);
  }
  // Clicks a catalogue menu entry by name with the console captured.
  std::string click(const char* name) {
    ui::MenuItem* item = w->MainMenu1->find_item(name);
    EXPECT_NE(item, nullptr) << name;
    ::testing::internal::CaptureStdout();
    if (item) item->Click();
    return ::testing::internal::GetCapturedStdout();
  }
  int count() { return form->archive.count(); }
  immagini& last() { return form->archive.get_image(form->archive.count() - 1); }
  immagini& image(int i) { return form->archive.get_image(i); }

  Tim_mask* w = nullptr;
};

}  // namespace menu_testing
