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

class immagini;
class image3D;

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

  // ---- data cube group ----
  ui::GroupBox* cube_box;
  ui::Button* Button7;    // "Preload"
  ui::Button* Button10;   // "multiple preload"
  ui::Button* Button11;   // "sum selected"
  ui::BitBtn* BitBtn2;    // "make images"
  ui::Button* Button8;    // "F": weights file
  ui::Edit* wname;        // the weights file's name
  ui::CheckBox* Won;      // "weighted "
  ui::CheckBox* SW;       // "swap byte": big-endian cube
  ui::CheckBox* b32;      // "32bit": 4-byte integer fields
  ui::CheckBox* autoup;   // "autoupdate"
  ui::TrackBar* dmintrack;
  ui::TrackBar* dmaxtrack;
  ui::MaskEdit* Dmin;     // band edges in mrad
  ui::MaskEdit* Dmax;
  ui::RadioGroup* var_set;  // "extract"
  ui::SpinEdit* Tval;       // thickness step of the position series
  ui::CheckBox* selsec;     // "full region"
  ui::CheckBox* extr;       // "extrapolate from"
  ui::OpenDialog* Opencub;
  ui::OpenDialog* OpenWeight;
  // ---- 3D menu dialogs ----
  ui::SaveDialog* Save_bin;
  ui::OpenDialog* Open3D;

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

  // ---- data cubes ----
  // Reads the header of the cube chosen with Opencub: byte order, detector and thickness counts, the
  // detector range; sets the track bars and Dmin. false (after a line or a message) when nothing was read.
  bool preload_header();
  void place_tracks();
  // The angle in mrad that a track bar position stands for.
  double band_edge(int position) const;
  void Button7Click(ui::Component* Sender);   // Preload
  void dmintrackChange(ui::Component* Sender);
  void dmaxtrackChange(ui::Component* Sender);
  void Button8Click(ui::Component* Sender);   // F
  void Button10Click(ui::Component* Sender);  // multiple preload
  void Button11Click(ui::Component* Sender);  // sum selected
  void BitBtn2Click(ui::Component* Sender);   // make images
  // Ratio of the TDS cross sections of the band and of the file's whole detector range; printed.
  double correction_factor(double hi);

  // ---- stacks, sums, statistics, unions ----
  // 3D menu state: loaded true enables the commands on a filled stack.
  void set_3d_state(bool loaded);
  void create1Click(ui::Component* Sender);
  void delete2Click(ui::Component* Sender);
  void section2Click(ui::Component* Sender);
  void project1Click(ui::Component* Sender);
  void Printcenters1Click(ui::Component* Sender);
  void export1Click(ui::Component* Sender);
  void import1Click(ui::Component* Sender);
  void expandimages1Click(ui::Component* Sender);
  void FT1Click(ui::Component* Sender);
  void export3D1Click(ui::Component* Sender);
  void section1Click(ui::Component* Sender);
  void findsurfacetilt1Click(ui::Component* Sender);
  void FFTmethod1Click(ui::Component* Sender);
  void sum1Click(ui::Component* Sender);
  void weighted1Click(ui::Component* Sender);
  void x11Click(ui::Component* Sender);
  void Imxarg21Click(ui::Component* Sender);
  void imxim21Click(ui::Component* Sender);
  void im1im21Click(ui::Component* Sender);
  void Lz1Click(ui::Component* Sender);
  void statistic1Click(ui::Component* Sender);
  void troughimagestat1Click(ui::Component* Sender);
  void throughimagesparamaverage1Click(ui::Component* Sender);
  void histogs1Click(ui::Component* Sender);
  void images1Click(ui::Component* Sender);      // union y
  void imagelineX1Click(ui::Component* Sender);  // union x

  // ---- alignment and per-image commands ----
  void breClick(ui::Component* Sender);
  void byrct21Click(ui::Component* Sender);
  void Byrect3noscale1Click(ui::Component* Sender);
  void Bybaricenter1Click(ui::Component* Sender);
  void Byrectandmagnfication1Click(ui::Component* Sender);
  void Byrect41Click(ui::Component* Sender);
  void Extended1Click(ui::Component* Sender);
  void baricenter1Click(ui::Component* Sender);
  void Torefarea1Click(ui::Component* Sender);
  void subtractrefarea1Click(ui::Component* Sender);
  void findxyusingarg341Click(ui::Component* Sender);
  void alongy1Click(ui::Component* Sender);
  void alongx1Click(ui::Component* Sender);
  void repeatprofileonimages1Click(ui::Component* Sender);
  void spline1Click(ui::Component* Sender);
  void rebin1Click(ui::Component* Sender);
  void Thereshold1Click(ui::Component* Sender);
  void Crop1Click(ui::Component* Sender);
  void blur1Click(ui::Component* Sender);
  void simx1Click(ui::Component* Sender);
  void simy1Click(ui::Component* Sender);
  void simxy1Click(ui::Component* Sender);
  void replicate1Click(ui::Component* Sender);
  void Swap1Click(ui::Component* Sender);
  void gaiussseries1Click(ui::Component* Sender);
  void roundgaussseries1Click(ui::Component* Sender);
  void vortexseries1Click(ui::Component* Sender);
  void addcromaticfoc1Click(ui::Component* Sender);

  // Menu rows of each group of commands.
  std::vector<ui::MenuRow> stack_menu_rows();
  std::vector<ui::MenuRow> image_menu_rows();
  std::vector<ui::MenuRow> union_menu_rows();
  std::vector<ui::MenuRow> special_menu_rows();
  std::vector<ui::MenuRow> cube_menu_rows();

 private:
  void build_cube_controls();
  // Alignment on a common window; `anchor` gives an image's anchor column, row and scales.
  enum class align_kind { stretch, stretch2, no_scale, barycentre, magnification };
  void align(align_kind kind);
  // The four-field region question ("X0", "Yf", "Nx", "Ny") of arg1's region; false on Cancel.
  bool ask_region(const char* const captions[4], bool left_top_first, int values[4]);
  void reference_area(bool subtract);
  void build_controls();
  // The increment typed in inc_set; false, after a message, unless it is a whole number of at least 1.
  bool read_increment(long& increment);
};

// The most recent catalogue window (see TForm1::image1Click).
extern Tim_mask* im_mask;

// Line profile of the catalogue's selected images (view pick 23): from the start point to (fx, fy)
// with width `width`, one profile each into the main window's profile list; the count made.
int catalogue_repeat_profile(double fx, double fy, int width);
