// SPDX-License-Identifier: GPL-3.0-or-later
// The diffraction window: the kinematic spot pattern of the main window's unit cell for a zone
// axis, camera length and thickness, with two-beam spot intensities under a beam tilt. Clicks pick
// spots (indices, spacings and angles on the console), a Shift-click sets the tilt (the Laue
// circle's centre). A tool window: closing it marks it closed.
#pragma once

#include <deque>
#include <vector>

#include "foundation/vectors.h"
#include "sample/unitcell_cl.h"
#include "platform/ui/controls.h"

class TDiff : public ui::Form {
 public:
  explicit TDiff(ui::Component* owner);

  ui::Image* diff_im;
  ui::Label *Label1, *Label2, *Label3, *Label4, *Label5;
  ui::Edit *ZAH, *ZAK, *ZAL;
  ui::Edit* CLEN;
  ui::TrackBar* CBar;
  ui::Edit* SaTh;
  ui::TrackBar* Thi_CBar;
  ui::CheckBox* Chek_Index;
  ui::Button* show1;    // "Show"
  ui::Button* Button1;  // "copy"
  ui::Edit *ttx, *tty;
  ui::Button* Button3;  // "to param"
  ui::PopupMenu* pop1;

  void show1Click(ui::Component* Sender);
  void CBarChange(ui::Component* Sender);
  void Thi_CBarChange(ui::Component* Sender);
  void diff_imMouseDown(ui::Component* Sender, ui::MouseButton Button, ui::ShiftState Shift, int X, int Y);
  void SetasY1Click(ui::Component* Sender);
  void ResetCL1Click(ui::Component* Sender);
  void Button3Click(ui::Component* Sender);
  void Button1Click(ui::Component* Sender);
  void diff_imEndDrag(ui::Component* Sender, ui::Component* Target, int X, int Y);
  void FormClose(ui::Component* Sender, ui::CloseAction& Action);

  void clear_view();
  void draw_pattern(bool clear);
  double tilt_projection(int p);
  void set_tilt(int dx, int dy);
  // Takes the wavelength of the table's beam energy (slot 18) for the pattern and its extinction
  // lengths; false after the refusal's message when that energy makes none.
  bool take_beam();
  // Electron wavelength (A) of the pattern shown; 0 before one is shown.
  double lambda() const { return beam_lambda; }
  // Pixels per 1/A at the camera length in CLEN.
  double pixel_scale() const;

  vect3D zone_normal;
  // The window's own zone list and the reciprocal vector of each entry, taken when the zone is
  // built: the spacing window and the Bloch-wave tools rebuild the cell's shared list, and a
  // pattern on screen must keep reading the reflections it shows.
  std::deque<refl> zone_list;
  std::vector<vect3D> zone_g;
  std::vector<double> spot_x, spot_y;
  int pick_count = 0;
  int first_pick_dx = 0, first_pick_dy = 0;
  int n_spots = 0;
  int ref_index = 0;
  int click_x = 200, click_y = 200;
  double tilt_x = 0, tilt_y = 0;
  double beam_lambda = 0;

 private:
  // The zone axis, camera length (mm) and thickness (A) as last read from the edits: every drawing
  // reads the camera length and thickness on screen, and the tilt also the zone axis, so that no
  // value typed without "Show" is ignored; an edit that is refused draws nothing.
  int zone_[3] = {0, 0, 1};
  double camera_length_ = 400, thickness_ = 100;
  // Reads the zone, camera length and thickness edits; false (with a message, nothing changed) on a refusal.
  bool read_fields();
  // Reads the camera length and thickness edits alone, as read_fields does.
  bool read_optics();
  // Rebuilds the zone list from the zone axis last read.
  void build_zone();
  // cos and sin of the angle from the reference reflection to reflection p.
  void spot_angle(int p, double& cos_phi, double& sin_phi);
  // The first (or, with last, the last) drawn spot closer than 10 pixels to (x, y); -1 when none.
  int spot_near(int x, int y, bool last) const;
};

extern TDiff* Diff;
