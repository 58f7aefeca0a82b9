// SPDX-License-Identifier: GPL-3.0-or-later
// The image catalogue: a tool window listing the images of the main window's archive, with multiple
// selection, housekeeping (refresh, delete all, Edit > Delete), and numbered series of image files
// opened into the archive or saved from the selected images. Commands on several selected images
// (stacks, sums, statistics, alignment, data cubes) add their menus and controls to this window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "profile/profili.h"

class Tim_mask : public ui::Form {
 public:
  explicit Tim_mask(ui::Component* owner);
  ~Tim_mask() override;

  // ---- fields ----
  std::string standard_name;  // the first file picked with "get_standard"
  float det_lo = 0.0f, det_hi = 0.0f;  // data-cube detector range
  int ndet = 0, nsli = 0;              // data-cube detector and slice counts
  std::string cube_name;               // the current data-cube file
  int cube_count = 0;
  std::vector<std::string> cube_list;  // the files of a multiple preload
  std::unique_ptr<profili> weight_profile;  // detector response: (0, 1) and (1, 1) at start

  // ---- controls ----
  ui::ListBox* im_lista;  // item i is archive image i + 1
  ui::Button* Button3;    // "refresh"
  ui::Button* Button9;    // "delete all"
  ui::Button* Button1;    // "select all"
  ui::BitBtn* BitBtn1;    // "make 3D"
  ui::CheckBox* CheckBox1;  // "verbose"
  ui::GroupBox* serie_box;
  ui::Button* Button4;  // "get_standard"
  ui::Button* Button2;  // "open serie"
  ui::Button* Button6;  // "set_standard"
  ui::Button* Button5;  // "seve serie"
  ui::MaskEdit* gen_name;  // the series name pattern: '*' marks where the number goes
  ui::Label* inc_label;
  ui::MaskEdit* inc_set;   // the series increment
  ui::CheckBox* DM;        // "dm3": save the series as DM3
  ui::CheckBox* jp;        // "jpg": save the series as JPEG (before DM3)
  ui::Image* Image2;
  ui::TrackBar* TrackBar1;  // hidden
  ui::OpenDialog* Openimserie;
  ui::SaveDialog* save_std;
  ui::MainMenu* MainMenu1;

  // Refills im_lista with the names of the archive images 1 .. count - 1.
  void refresh_list();
  // The selected list items in list order.
  std::vector<int> selected_items() const;
  // The window's menu bar; each group of commands appends its menus here.
  std::vector<ui::MenuRow> menu_rows();

  // ---- handlers ----
  void Button3Click(ui::Component* Sender);  // refresh
  void Button9Click(ui::Component* Sender);  // delete all
  void Delete1Click(ui::Component* Sender);  // Edit > Delete
  void im_listaClick(ui::Component* Sender);
  void Button4Click(ui::Component* Sender);  // get_standard
  void Button2Click(ui::Component* Sender);  // open serie
  void Button6Click(ui::Component* Sender);  // set_standard
  void Button5Click(ui::Component* Sender);  // seve serie
  void FormClose(ui::Component* Sender, ui::CloseAction& Action);

 private:
  void build_controls();
  // The increment typed in inc_set; false, after a message, unless it is a whole number of at least 1.
  bool read_increment(long& increment);
};

// The most recent catalogue window (see TForm1::image1Click).
extern Tim_mask* im_mask;
