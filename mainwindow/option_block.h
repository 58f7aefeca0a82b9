// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's option record: settings read by commands all over the system.
// It starts from the same defaults at every start; the Options dialog edits it; nothing is saved.
#pragma once

struct option_block {
  char script_para[32] = "remotescript";
  int cell_builder_mode = 2;
  int tifbyt = 16;
  int eqmode = 1;
  int setwlp = 5;
  int setnserie = 100;
  int pix_unit = 0;
  int dalirender = 2;
  int setsearchw = 100;
  int his_bin = 100;
  int swien_set = 0;
  int fit_met_set = 0;
  int pot_set = 0;
  int setCR1 = 1;
  int nmemset = 50;
  int set_conv_meth = 1;
  int set0pad = 1;
  int filt_type = 0;
  int BITSH_dm3 = 1;
  int nr_set = 200;
  int nk_set = 400;
  int integarea = 4;
  int xyzunits = 0;
  int skip_xyz = 0;
  int swapbitin = 0;
  int colorscal = 6;
  int baslineshow = 0;
  int expnot = 1;
  int percnot = 0;
  int csize = 8;
  int parallel = 0;
  int palette_variant = -1;
  int colour_palette = 0;
  int diff_pix = 10;
  int n_version = 3;
  int spacer = 1;
  int probeprog = 0;
  int squlin = 1;
  int raw_format = 2;
  int verb = 0;
  int filterset2 = 1;
  int ndig = 2;
  int setmaskcol = 0;
  int syssel = 0;
  int column_cap = 0;
  int CTFNRM = 0;
  int CTFast = 0;
  int ENVON = 0;
  int skipname = 0;
  int ertyp = 0;  // error model of the profile fits: 0 constant, 1 sqrt(y)
  int limon = 0;
  int ncor = 1;
  int convset = 0;
  int abctrl = 0;
  int tietz_dat = 0;
  int cen = 0;
  double tol_set = 0.01;
  double DFx = 21.0;
  double DFy = 11.0;
  double CTFA = 0.3;
  double limx0 = 0, limxf = 0, limy0 = 0, limyf = 0, limz0 = 0, limzf = 0;

  bool operator==(const option_block&) const = default;
};

// The defaults the main window sets at start.
inline constexpr option_block default_options{};
