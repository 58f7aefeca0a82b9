// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: the two views, the thumbnail strips, the histogram, the menus, and the engine
// objects that keep state between commands for the whole run. Every window reaches them through Form1.
#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/max_list.h"
#include "analysis/maximas.h"
#include "analysis/vettore.h"
#include "foundation/access_record.h"
#include "image/gatan_cl.h"
#include "image/gestore.h"
#include "image/image3D.h"
#include "image/immagini.h"
#include "mainwindow/option_block.h"
#include "mainwindow/run_settings.h"
#include "platform/ui/controls.h"
#include "profile/profili.h"
#include "profile/proflist.h"
#include "sample/modello.h"
#include "sample/sample_cl1.h"
#include "sample/slicelist.h"
#include "sample/unitcell_cl.h"
#include "simulation/loop_cl.h"
#include "simulation/param_cl.h"
#include "simulation/stem_cl.h"
#include "simulation/waller_cl.h"
#include "strain/dali_im_cl.h"
#include "strain/evl_object.h"
#include "strain/thin_foil.h"

namespace chart { class Chart; class Series; }
class results_list;
class deconvolution_scorer;

// The command line as main saw it, read once by the main window's constructor.
struct command_line_image {
  int argc = 0;
  std::string first_argument;  // empty when there was no argument
};
command_line_image& cmdline_image();

// A pixel position or offset in a view.
struct view_point {
  int x = 0, y = 0;
};

// A rectangle of pixels (the Edit menu's select > copy keeps one).
struct pixel_rect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The settings of an entropy focus search (Special > MEM).
struct entropy_scan_settings {
  double first = 0, last = 0, offset = 0, lambda = 0;
  bool automatic = false, mem = false;
  double auto_offset = 0;  // the offset chosen from arg1's spectrum when automatic
};

// Window message of dropped files.
constexpr int wm_dropfiles = 563;

class TForm1 : public ui::Form {
 public:
  // Builds the controls, then the members in their order, then sets the defaults (see the .cpp).
  explicit TForm1(ui::Component* owner);
  ~TForm1() override;

  // ---- controls ----
  ui::ToolBar* ToolBar1;
  ui::Bevel* Bevel1;
  ui::Image* immago1;
  ui::Image* immago2;
  ui::ScrollBar* scrollax;
  ui::ScrollBar* scrollay;
  ui::ScrollBar* scrollax2;
  ui::ScrollBar* scrollay2;
  ui::Panel* thumb_panel;
  ui::Image* arc[6];   // arc1..arc6
  ui::Image* farc[6];  // farc1..farc6
  ui::Shape* fuocored;
  ui::Shape* fuocoblu;
  ui::Shape* fuocogia;
  ui::Button* Button1;  // "<" first list
  ui::Button* Button3;  // ">" first list
  ui::Button* Button6;  // "<<" first list
  ui::Button* Button2;  // ">>" first list
  ui::Button* Button4;  // "<" second list
  ui::Button* Button5;  // ">" second list
  ui::Edit* off_set;
  ui::Edit* off_set2;
  ui::ComboBox* selzoom;
  ui::ChartView* eq_graf;
  ui::CheckBox* Lon;
  ui::ScrollBar* brig;
  ui::UpDown* UpDown1;
  ui::Label* await;
  ui::ProgressBar* attesa1;
  ui::Button* Button7;  // takes the key presses when nothing else has the focus
  ui::StatusBar* StatusBar1;
  ui::MainMenu* MainMenu1;
  ui::PopupMenu* menuarc;
  ui::PopupMenu* Popup_units;
  ui::PopupMenu* topo1;
  ui::OpenDialog* aprisim;
  ui::OpenDialog* Openexp1;
  ui::SaveDialog* Savetiffloat;
  ui::SaveDialog* Savenormal1;
  // Tool bar buttons: ToolButtonN is tool_buttons[N] (made with the controls, form1_toolbar.cpp);
  // a button stays disabled until its command is wired.
  static constexpr int tool_button_count = 32;
  ui::ToolButton* tool_buttons[tool_button_count];
  // The histogram chart and its two line series (histogram, display window).
  std::shared_ptr<chart::Chart> eq_chart;
  std::unique_ptr<chart::Series> Series1;
  std::unique_ptr<chart::Series> Series2;

 private:
  // Creates every control; runs before the members below are built.
  int build_controls();
  void build_menus();
  void hold_settings_in_run_menus();
  int controls_built_ = build_controls();

 public:
  // ---- members kept for the whole run, built in this order and released in reverse ----
  vettore lattice_origin;
  profili line_profile;
  profili calib_profile;
  immagini clip_image;
  Param_cl param_table;
  Sample_cl1 sample_recipe;
  gestore archive;
  gatan_cl dm_image;
  stem_cl stem_driver;
  loop_cl loops[4];
  image3D stacks[2];
  unitcell_cl crystal_cell;
  max_list max_lists[3];
  maximas cur_maximum;

 private:
  SliceList supercell_;  // read through supercell(), changed through edit_supercell()

 public:
  // The supercell: supercell() reads it and edit_supercell() hands it out for a change; each notes
  // the access for an installed access record.
  const SliceList& supercell() const {
    access_record::supercell(false);
    return supercell_;
  }
  SliceList& edit_supercell() {
    access_record::supercell(true);
    return supercell_;
  }
  modello ball_model;
  waller_cl dw_table;
  proflist profiles{true};
  dali_im_cl point_image;
  vettore lattice_vectors[3];
  thin_foil foil;
  evl_object fe_grid;
  pixel_rect sel_clip;

  // ---- plain values ----
 private:
  option_block options_store_ = default_options;  // changed through edit_options() only

 public:
  // The options, read by commands all over the system through options(); a command that changes
  // them asks edit_options(), the one writer. Each notes the access for an installed access record.
  const option_block& options() const {
    access_record::options(false);
    return options_store_;
  }
  option_block& edit_options() {
    access_record::options(true);
    return options_store_;
  }
  // What a command that waits for a program reads after the wait: the settings it had before it.
  run_settings run_state{param_table, options_store_, loops, dw_table};
  gatan_cl* dm_file = nullptr;  // made for one DM3 read or write, deleted right after
  // Tool-window flags: 1 = the window is not open.
  unsigned char closed_profiles = 1, closed_hw = 1, closed_spin = 1, closed_analysis = 1, closed_elastic = 1,
                closed_catalogue = 1, closed_colour_scale = 1, closed_fems = 1, closed_gpa = 1,
                closed_spacing = 1, closed_diffraction = 1, closed_bloch = 1;
  view_point cursor_pos, view1_origin, view2_origin, view_max, ctrl_pixel, shift_acc;
  float ctrl_q2 = 0;
  int link_start = 0;
  view_point sel_start, sel_end, sel2_start, sel2_end, dbl_pixel;
  int pick_mode = -1;  // -1: no pick pending
  int link_mode = -1;  // -1: no link mode
  int grid_auto_extend = 0;
  int grid_origin_max = 0;
  int saved_arg1 = 0;
  int brig_active = 0;
  float hist_window[2] = {0, 0};
  double probe_pos[2] = {0, 0};
  probe_choice stem_probe;  // the probe of "stem at" and its pick
  float offset_pair[2] = {0, 0};
  results_list* sweep_results = nullptr;

  // ---- handlers ----
  // Window messages: dropped files only print a line; the window does not register for them.
  void Dispatch(int message);
  void FormClose(ui::Component* Sender, ui::CloseAction& Action);
  void FormPaint(ui::Component* Sender);
  // File > Exit
  void Exit1Click(ui::Component* Sender);
  // Extra > Options
  void Options2Click(ui::Component* Sender);
  // Rows of the top-level menus filled by several subsystems (mainwindow/form1_menus.cpp).
  std::vector<ui::MenuRow> edit_menu_rows();
  std::vector<ui::MenuRow> image_menu_rows();
  std::vector<ui::MenuRow> parameters_menu_rows();
  std::vector<ui::MenuRow> simulate_menu_rows();
  std::vector<ui::MenuRow> sim_driver_menu_rows();
  std::vector<ui::MenuRow> tools_menu_rows();
  std::vector<ui::MenuRow> functions_menu_rows();
  std::vector<ui::MenuRow> extra_menu_rows();

  // ---- File menu, images (mainwindow/form1_file_menu.cpp) ----
  // The File menu's rows, Exit last.
  std::vector<ui::MenuRow> file_menu_rows();
  // File > Open Image t32
  void Opensimimage1Click(ui::Component* Sender);
  // File > OpenExpImage
  void OpenExpImage1Click(ui::Component* Sender);
  // File > Save Image as t32
  void SaveImage1Click(ui::Component* Sender);
  // File > Save Image
  void saveImage2Click(ui::Component* Sender);
  // False, after a message, when arg1 names no image.
  bool have_image_to_save();
  // Sizes the first view's scroll bars to arg1.
  void fit_scrollbars_to_arg1();
  // Reads one DM3 (version 3) or DM4 (version 4) file through dm_file and appends it; false on failure.
  bool open_dm_file(const std::string& path, int version);

  // ---- File menu, cells and supercells (mainwindow/form1_file_menu_samples.cpp) ----
  // The File menu's cell and supercell rows, above the image rows.
  std::vector<ui::MenuRow> file_menu_sample_rows();
  // File > OpenCells
  void OpenCells1Click(ui::Component* Sender);
  // File > Save Cells
  void Savecells1Click(ui::Component* Sender);
  // File > OpenSample
  void Open1Click(ui::Component* Sender);
  // File > SaveSample
  void save1Click(ui::Component* Sender);
  // The EMS batch files "command1".."command3" in the current folder for the cells named after name's
  // first three characters; -1 when the file cannot be created, else the result of closing it.
  int write_command1(const std::string& name, const geom_& geometry);
  int write_command2(const std::string& name, const geom_& geometry);
  int write_command3(const std::string& name, const geom_& geometry);
  // Creates the four dialogs of the cell and sample commands on first use.
  void make_sample_dialogs();
  void enable_menu_item(const char* name);
  // Enables "slice_gen", "Spacing" and "Diffraction" after a cell was read.
  void enable_cell_windows();
  ui::OpenDialog* apricell = nullptr;
  ui::SaveDialog* Savemulticells = nullptr;
  ui::OpenDialog* aprifile = nullptr;
  ui::SaveDialog* salvafile = nullptr;

  // ---- Operations menu (mainwindow/form1_operations_menu.cpp) ----
  // The rows of the Operations menu.
  std::vector<ui::MenuRow> operations_menu_rows();
  // Operations > Simple math > op x1+x2
  void op1Click(ui::Component* Sender);
  // Operations > Simple math > op x1-x2
  void op2Click(ui::Component* Sender);
  // Operations > Simple math > op x1*x2
  void op3Click(ui::Component* Sender);
  // Operations > Simple math > op x1/x2
  void op4Click(ui::Component* Sender);
  // Operations > Simple math > op x1*const
  void opx1const1Click(ui::Component* Sender);
  // Operations > Simple math > op x1/const
  void opx1const3Click(ui::Component* Sender);
  // Operations > Simple math > op x1+const
  void opx1const2Click(ui::Component* Sender);
  // Operations > Simple math > Inverse
  void Inverse2Click(ui::Component* Sender);
  // Operations > Complex > op Re(x1)
  void opRex11Click(ui::Component* Sender);
  // Operations > Complex > op Im(x1)
  void opImx11Click(ui::Component* Sender);
  // Operations > Complex > op ||x1||^2
  void op5Click(ui::Component* Sender);
  // Operations > Complex > op ||x1||
  void opx11Click(ui::Component* Sender);
  // Operations > Complex > op arg(x1)
  void opargx11Click(ui::Component* Sender);
  // Operations > Complex > exp(i*Re(x1))
  void expiRex1Click(ui::Component* Sender);
  // Operations > Complex > op conj(x1)
  void opconjx11Click(ui::Component* Sender);
  // Operations > Complex > Composite > op arg1 + i arg2
  void oparg1iarg21Click(ui::Component* Sender);
  // Operations > Complex > Composite > op |x1|^2+|X2|^2
  void opx12X221Click(ui::Component* Sender);
  // Operations > Complex > Composite > op phase inc
  void op6Click(ui::Component* Sender);
  // Operations > Complex > Move > tilta
  void tilta1Click(ui::Component* Sender);
  // Operations > Complex > Move > shift
  void shift1Click(ui::Component* Sender);
  // Operations > Complex > Move > trasla
  void trasla1Click(ui::Component* Sender);
  // Operations > Math > exp
  void exp1Click(ui::Component* Sender);
  // Operations > Math > log
  void log1Click(ui::Component* Sender);
  // Operations > Math > sqrt
  void sqrt1Click(ui::Component* Sender);
  // Operations > Math > cos
  void cos1Click(ui::Component* Sender);
  // Operations > Math > sin
  void sin1Click(ui::Component* Sender);
  // Operations > Math > mod
  void mod1Click(ui::Component* Sender);
  // Operations > Math > sign
  void sign1Click(ui::Component* Sender);
  // Operations > Math > sign(sin(x1))
  void signsinx11Click(ui::Component* Sender);
  // Operations > Math > asin
  void asin1Click(ui::Component* Sender);
  // Operations > Math > peak
  void peak1Click(ui::Component* Sender);
  // Operations > Differential > Lin Algebra > scalar product
  void scalarproduct1Click(ui::Component* Sender);
  // Operations > Differential > Lin Algebra > orthoginal a1 on a2
  void orthoginala1ona21Click(ui::Component* Sender);
  void projecta1ona21Click(ui::Component* Sender);
  // Operations > Spin > Spin_x
  void Spinx1Click(ui::Component* Sender);
  // Operations > Spin > Spin_y
  void Spiny1Click(ui::Component* Sender);
  // Operations > Fourier > DFT
  void dft1Click(ui::Component* Sender);
  // Operations > Fourier > IDFT
  void IDFT1Click(ui::Component* Sender);
  // Operations > Fourier > FFT
  void FFT1Click(ui::Component* Sender);
  // Operations > Fourier > IFFT
  void IFFT1Click(ui::Component* Sender);
  // Operations > Fourier > adj_FFT
  void adjFFT1Click(ui::Component* Sender);
  // Operations > Fourier > Freq. filter (on image) > detector filter
  void detectorfilter1Click(ui::Component* Sender);
  // Operations > Fourier > Freq. filter (on image) > probe filter
  void probefilter1Click(ui::Component* Sender);
  // Operations > Fourier > Freq. filter (FT) > low pass
  void lowpass1Click(ui::Component* Sender);
  // Operations > Fourier > Freq. filter (FT) > high pass
  void highpass1Click(ui::Component* Sender);
  // Operations > Fourier > FFT_line
  void FFTline1Click(ui::Component* Sender);
  // Operations > Fourier > IFFT_line
  void IFFTline1Click(ui::Component* Sender);

  // ---- Operations menu: differential, Fourier filters, Wiener filters and deconvolutions, and
  //      the Fourier tool buttons (mainwindow/form1_operations_differential.cpp,
  //      form1_operations_fourier.cpp, form1_operations_filters.cpp) ----
  void uw1Click(ui::Component* Sender);              // Complex > uw
  void peakline1Click(ui::Component* Sender);        // Math > singleline
  void Integrate1Click(ui::Component* Sender);       // Differential > Integrate_x
  void Diffrentiate1Click(ui::Component* Sender);    // Differential > Diffrentiate_x
  void Integratey1Click(ui::Component* Sender);      // Differential > Integrate_y
  void Differentiatey1Click(ui::Component* Sender);  // Differential > Differentiate_y
  void Lz1Click(ui::Component* Sender);              // Differential > Lz
  void n6Click(ui::Component* Sender);               // Differential > <n>
  void curl1Click(ui::Component* Sender);            // Differential > Curl
  void Gradient1Click(ui::Component* Sender);        // Differential > Gradient
  void Divergence1Click(ui::Component* Sender);      // Differential > Divergence
  void lineintegral1Click(ui::Component* Sender);    // Differential > Line integral
  void Laplacian1Click(ui::Component* Sender);       // Differential > Laplacian
  void Gradientphase1Click(ui::Component* Sender);   // Differential > Phase_der > Gradient phase
  void Derivaxphase1Click(ui::Component* Sender);    // Differential > Phase_der > Deriva x phase
  void derivayphase1Click(ui::Component* Sender);    // Differential > Phase_der > Deriva y phase
  void Laplacianphase1Click(ui::Component* Sender);  // Differential > Phase_der > Laplacian phase
  void helicity1Click(ui::Component* Sender);        // Spin > helicity
  void diffractogram1Click(ui::Component* Sender);   // Fourier > diffractogram
  void remedges1Click(ui::Component* Sender);        // Fourier > rem edges
  void singlespot1Click(ui::Component* Sender);      // Fourier > Freq. filter (FT) > single spot
  void outerzone1Click(ui::Component* Sender);       // Fourier > wiener filterf > type 1
  void geothereshold1Click(ui::Component* Sender);   // Fourier > wiener filterf > type 2
  void wienerfilter1Click(ui::Component* Sender);    // Fourier > wiener filterf > wien + low pass
  void crosscorr1Click(ui::Component* Sender);       // Fourier math > cross corr
  void convolue1Click(ui::Component* Sender);        // Fourier math > convolute
  void deconvarg1arg21Click(ui::Component* Sender);  // Fourier math > deconvolute > deconv(arg1,arg2)
  void autodeconvarg1arg21Click(ui::Component* Sender);  // Fourier math > deconvolute > autodecnv(arg1)
  void MEMdeconv1Click(ui::Component* Sender);       // Fourier math > deconvolute > MEM_deconv
  void reginvert1Click(ui::Component* Sender);       // Fourier math > deconvolute > reg.invert
  void RLdeconv1Click(ui::Component* Sender);        // Fourier math > deconvolute > RLdeconv
  void evalnoise1Click(ui::Component* Sender);       // Fourier math > eval_noise
  void InverseLaplace1Click(ui::Component* Sender);  // Fourier math > InverseLaplace
  void MEMfilter1Click(ui::Component* Sender);       // MEM_filter
  // Tool buttons 18 (FFT), 15 (right: real swap), 20 (spot filter) and 24 (Wiener filter).
  void wire_fourier_buttons();
  void ToolButton18Click(ui::Component* Sender);
  void ToolButton18MouseUp(ui::Component* Sender, ui::MouseButton Button, ui::ShiftState Shift, int X, int Y);
  void ToolButton15MouseDown(ui::Component* Sender, ui::MouseButton Button, ui::ShiftState Shift, int X, int Y);
  void ToolButton20Click(ui::Component* Sender);
  void ToolButton20MouseDown(ui::Component* Sender, ui::MouseButton Button, ui::ShiftState Shift, int X, int Y);
  void ToolButton24Click(ui::Component* Sender);
  void ToolButton24MouseUp(ui::Component* Sender, ui::MouseButton Button, ui::ShiftState Shift, int X, int Y);

  // ---- Windows menu and the profile workbench (mainwindow/form1_windows_menu.cpp) ----
  // The rows of the Windows menu.
  std::vector<ui::MenuRow> windows_menu_rows();
  // Windows > profiles
  void profiles1Click(ui::Component* Sender);
  // Opens the profile workbench listing every shared profile, or brings the open one to the front.
  void show_profiles();
  // The open dialog of the workbench's curve imports, made at its first use (profiletools/profchooser_file.cpp).
  ui::OpenDialog* importprofile = nullptr;
  ui::OpenDialog* profile_open_dialog();
  // Windows > image: the image catalogue.
  void image1Click(ui::Component* Sender);

  // ---- display tool buttons, colour scale, HELP and About (mainwindow/form1_display.cpp) ----
  // Connects the display buttons of ToolBar1 (called by build_tool_bar).
  void wire_display_buttons();
  // Opens the colour-scale window with its strip drawn at width x height, or brings it to the front.
  void show_colour_scale(int width, int height);
  // Extra > HELP and About, after Options.
  std::vector<ui::MenuRow> help_about_rows();
  void HELP1Click(ui::Component* Sender);
  void About1Click(ui::Component* Sender);
  void ToolButton5Click(ui::Component* Sender);   // stretch the first view
  void ToolButton6Click(ui::Component* Sender);   // automatic / full contrast
  void ToolButton6MouseDown(ui::Component* Sender, ui::MouseButton Button, ui::ShiftState Shift, int X, int Y);
  void ToolButton7Click(ui::Component* Sender);   // logarithm
  void ToolButton9Click(ui::Component* Sender);   // real part
  void ToolButton10Click(ui::Component* Sender);  // imaginary part
  void ToolButton11Click(ui::Component* Sender);  // modulus
  void ToolButton12Click(ui::Component* Sender);  // phase
  void ToolButton26Click(ui::Component* Sender);  // intensity
  void ToolButton30Click(ui::Component* Sender);  // modulus coloured by phase
  void ToolButton14Click(ui::Component* Sender);  // false colour
  void ToolButton14MouseDown(ui::Component* Sender, ui::MouseButton Button, ui::ShiftState Shift, int X, int Y);
  void ToolButton15Click(ui::Component* Sender);  // centred
  void ToolButton16Click(ui::Component* Sender);  // scale bar
  void ToolButton17Click(ui::Component* Sender);  // region frame
  void ToolButton21Click(ui::Component* Sender);  // colour scale

  // ---- Sample menu (sample/windows/sample_menu.cpp) ----
  std::vector<ui::MenuRow> sample_menu_rows();
  // Disables the rows that wait for a sample or cell to be read.
  void disable_sample_menu_items();
  // Sample > slice_gen
  void slicegen1Click(ui::Component* Sender);
  // Sample > simple_gen, Unit_cell_gen, MS create sam, FS->MS, FS->MS 2, Special > icosaedron
  void simplegen1Click(ui::Component* Sender);
  void Unitcellgen1Click(ui::Component* Sender);
  void MSdirect2Click(ui::Component* Sender);
  void FSMS1Click(ui::Component* Sender);
  void FSMS21Click(ui::Component* Sender);
  void icosaedron1Click(ui::Component* Sender);
  // Windows > Spacing, Windows > Diffraction (sample/windows/sample_menu.cpp)
  void S2Click(ui::Component* Sender);
  void DiffractionClick(ui::Component* Sender);
  // ---- Strain tool windows (strain/windows/strain_windows_menu.cpp) ----
  // Windows > elastic models
  void elasticityClick(ui::Component* Sender);
  // Windows > HWdriver
  void HWdriver1Click(ui::Component* Sender);
  // Windows > FE->MS
  void FEMS2Click(ui::Component* Sender);
  // ---- Spin window (mainwindow/form1_spin.cpp) ----
  // Special > Spinsim and Operations > Spin > Spinmenu: the spin window, built once and then
  // brought to the front while it is open.
  void Spinsim1Click(ui::Component* Sender);
  void Spinmenu1Click(ui::Component* Sender);

  // ---- Special menu (mainwindow/form1_special_menu.cpp) ----
  // The rows of the Special menu.
  std::vector<ui::MenuRow> special_menu_rows();
  // Special > Quarv > Unwrap
  void Unwrap2Click(ui::Component* Sender);
  // Special > Quarv > Inv disp
  void Invdisp1Click(ui::Component* Sender);
  // Special > Quarv > Unwrap2
  void Unwrap21Click(ui::Component* Sender);
  // Special > Quarv > Phase_theresh
  void phasetheresh1Click(ui::Component* Sender);

  // ---- Tools > Spec_curves and Special > FIB (mainwindow/form1_spec_curves.cpp) ----
  std::vector<ui::MenuRow> spec_curves_menu_rows();
  std::vector<ui::MenuRow> fib_menu_rows();
  void gaussian2Click(ui::Component* Sender);
  void pyramid1Click(ui::Component* Sender);
  void step1Click(ui::Component* Sender);
  void cosine1Click(ui::Component* Sender);
  void expix1Click(ui::Component* Sender);
  void rgauss1Click(ui::Component* Sender);
  void Lorentian1Click(ui::Component* Sender);
  void quelm1Click(ui::Component* Sender);
  void quelm21Click(ui::Component* Sender);
  void quad1Click(ui::Component* Sender);
  void Hexapole1Click(ui::Component* Sender);
  void Dipolearray1Click(ui::Component* Sender);
  void antiferro1Click(ui::Component* Sender);
  void Lgauss1Click(ui::Component* Sender);
  void magnetic1Click(ui::Component* Sender);
  void Cbeam1Click(ui::Component* Sender);
  void flatvort1Click(ui::Component* Sender);
  void fringing11Click(ui::Component* Sender);
  void rot11Click(ui::Component* Sender);
  void Biprism1Click(ui::Component* Sender);
  void Axicon1Click(ui::Component* Sender);
  void Detfunct1Click(ui::Component* Sender);
  void sphwave1Click(ui::Component* Sender);
  void Bessel1Click(ui::Component* Sender);
  void supportfunct1Click(ui::Component* Sender);
  void hes_chicurveClick(ui::Component* Sender);
  void ExporttoFIB1Click(ui::Component* Sender);

  // ---- Strain engines from the Special menu; File > import DALI / F.E., save F.E. (mainwindow/form1_strain_commands.cpp) ----
  std::vector<ui::MenuRow> strain_file_rows();
  std::vector<ui::MenuRow> strain_special_rows();
  ui::OpenDialog* apriDALI1 = nullptr;
  ui::OpenDialog* apriFE = nullptr;
  ui::SaveDialog* Savefem = nullptr;
  void importDALI1Click(ui::Component* Sender);
  void importFE1Click(ui::Component* Sender);
  void saveFE1Click(ui::Component* Sender);
  void indexedimage1Click(ui::Component* Sender);
  void realdimimage1Click(ui::Component* Sender);
  void smooth1Click(ui::Component* Sender);
  void sumz1Click(ui::Component* Sender);
  void calcHW11Click(ui::Component* Sender);
  void cacHWeuler1Click(ui::Component* Sender);
  void rotxzy1Click(ui::Component* Sender);
  void rotxyz1Click(ui::Component* Sender);
  void rotyzx1Click(ui::Component* Sender);
  void createDALI1Click(ui::Component* Sender);
  void incplanEVL1Click(ui::Component* Sender);

  // ---- Spec_curves beams, SORTER, SORT_GEN, Morva3; Special > FIB files (mainwindow/form1_spec_synthesis.cpp) ----
  void add_spec_synthesis_rows(std::vector<ui::MenuRow>& spec);
  std::vector<ui::MenuRow> fib_file_rows();
  void run_sorter(int member);
  ui::OpenDialog* OpenFIB2 = nullptr;
  ui::SaveDialog* SaveFIB1 = nullptr;
  void LG21Click(ui::Component* Sender);
  void LG31Click(ui::Component* Sender);
  void HG1Click(ui::Component* Sender);
  void Airy1Click(ui::Component* Sender);
  void logr1Click(ui::Component* Sender);
  void N1r1Click(ui::Component* Sender);
  void Conical1Click(ui::Component* Sender);
  void Incephase1Click(ui::Component* Sender);
  void MIP1Click(ui::Component* Sender);
  void MHI1Click(ui::Component* Sender);
  void Adipoloz1Click(ui::Component* Sender);
  void ABzcosnt1Click(ui::Component* Sender);
  void Myproj1Click(ui::Component* Sender);
  void OAM11Click(ui::Component* Sender);
  void Supportfun21Click(ui::Component* Sender);
  void Random1Click(ui::Component* Sender);
  void Sorter1Click(ui::Component* Sender);
  void Sorter21Click(ui::Component* Sender);
  void Sorter31Click(ui::Component* Sender);
  void Sorter41Click(ui::Component* Sender);
  void Sorter51Click(ui::Component* Sender);
  void Sorter1special1Click(ui::Component* Sender);
  void S11Click(ui::Component* Sender);
  void GSsorter1Click(ui::Component* Sender);
  void GS1Click(ui::Component* Sender);
  void makeAPholo1Click(ui::Component* Sender);
  void makeAPlee1Click(ui::Component* Sender);
  void AEM1Click(ui::Component* Sender);
  void grid1Click(ui::Component* Sender);
  void make1Click(ui::Component* Sender);
  void addcosine1Click(ui::Component* Sender);
  void alignbyFFT1Click(ui::Component* Sender);
  void Dither1Click(ui::Component* Sender);
  void importFIBClick(ui::Component* Sender);
  void expFIB1Click(ui::Component* Sender);
  void ExportFIBUS1Click(ui::Component* Sender);
  void Invert1Click(ui::Component* Sender);

  // ---- Special: Quarv geometric phase, phase_rec, Propaga, TIE -> (mainwindow/form1_phase_commands.cpp) ----
  // The Quarv rows of the geometric-phase maps, and the phase_rec, Propaga and TIE -> submenus.
  std::vector<ui::MenuRow> geophase_menu_rows();
  std::vector<ui::MenuRow> wave_phase_menu_rows();
  void Findgeophase1Click(ui::Component* Sender);
  void Calcdist1Click(ui::Component* Sender);
  void Calcrot1Click(ui::Component* Sender);
  void amp1phase21Click(ui::Component* Sender);
  void reconstructionimaFT1Click(ui::Component* Sender);
  void reconstr2imaft1Click(ui::Component* Sender);
  void makepropagator1Click(ui::Component* Sender);
  void proagate21Click(ui::Component* Sender);
  void Serie1Click(ui::Component* Sender);
  void Serieatcenter1Click(ui::Component* Sender);
  void propagasum1Click(ui::Component* Sender);
  void TIE1Click(ui::Component* Sender);
  void TIEhere1Click(ui::Component* Sender);

  // ---- microscope conditions: Parameters > beam/det (mainwindow/form1_cond.cpp) ----
  std::vector<ui::MenuRow> cond_menu_rows();
  void beamdetClick(ui::Component* Sender);

  // ---- geometric phase analysis and side-band holography (mainwindow/form1_gpa.cpp) ----
  // Functions > Holo (FastHOLO, FullHOLO), FastAMPmap, FastGPA; Windows > GPA; thumbnail menu
  // "set as GPA image".
  std::vector<ui::MenuRow> holo_menu_rows();
  void Quarv1Click(ui::Component* Sender);
  void setasGPAimage1Click(ui::Component* Sender);
  void FastHOLO1Click(ui::Component* Sender);
  void FullHOLO1Click(ui::Component* Sender);
  void FastAMPmap1Click(ui::Component* Sender);
  void FastGPA1Click(ui::Component* Sender);
  bool find_side_band(const immagini& T, bool squared, bool by_centre, bool print, immagini& Q, double q[2]);

  // ---- outside-suite runs, slice potentials, the single STEM run and the Debye-Waller dialog
  //      (mainwindow/form1_suite_runs.cpp, mainwindow/form1_stem_run.cpp) ----
  // Parameters > Debye Waller
  std::vector<ui::MenuRow> waller_menu_rows();
  void DebyeWaller1Click(ui::Component* Sender);
  // Sim_driver > STEM: its submenu rows; single_stem_run and the unbound twin with the same body.
  std::vector<ui::MenuRow> stem_menu_rows();
  std::vector<ui::MenuRow> single_stem_rows();
  void stemrun1Click(ui::Component* Sender);
  bool single_stem_run();  // the single STEM run: true when the program ran and wrote its result
  void STEMClick(ui::Component* Sender);
  // Appends "%lf %lf" (loop value, run index) to the loop log "diario.txt".
  void log_run(double value, double index);
  // One console line per run of a loop, "value %g (%d of %d), run %d of %d" (counts from 1), and
  // a repaint, so a long loop shows how far it has got.
  void announce_run(double value, int value_index, int values, int run, int runs);
  // Extension point called before every outside run; does nothing.
  void run_hook();
  // The program generation of the option record: n_version, or 0 when "new version" is off.
  int program_generation() const;
  // Progress display of the simulation loops: label "Completed 0 %" and bar 0; then after unit k
  // of a loop of count N, p = trunc(k / (N + 1) * 99) + 1.
  void progress_start();
  void progress_step(int k, int N);
  // A run refused or stopped: the label says "stopped at N %" with the bar's position, so that no
  // earlier completion stays shown.
  void progress_stopped();
  // Answer files of the slice potentials: "pot%dt.sc" for slices 1..n; "ans" and the two half-cell
  // ones. 0, or -1 after the message when a file cannot be opened.
  int write_pot_answers(int n);
  int write_cell_answers();
  // Runs atompot (variant by generation) on each "pot%dt.sc"; n + 1 when all ran and wrote
  // "pot%dt.tif", else a negative value after a message naming the program, status and file.
  int run_atompot(int n);
  // "pot%dt.tif" for slices 1..n in process; 0, or the builder's negative code after a message.
  int make_slice_potentials(int n);
  // Adapts slots 128 and 53 to the sample recipe's lattice, from the sizes the user asked for
  // (the same settings give the same windows); 0, or -1 after a message when the lattice gives
  // no extent (nothing stored).
  int autosize_scan();
  float autosize_asked_[2] = {0, 0};    // slots 128 and 53 as the user set them
  float autosize_made_[2] = {NAN, NAN};  // what the last sizing stored there
  // The automatic STEM run of the parameter loops: cell files, potentials, then run_stem.
  int prepare_and_run_stem();
  int slice_column_sample(const char* empty_slice_message);
  // Repeats, "stem_th", then stemslic or stemslic2; 0 when the program exited 0 and its result
  // exists, else negative after a message.
  int run_stem();
  // 0 written; -1 no whole block of slices; -2 cannot open (after a message); -3 stacking mode or
  // letter count the letter table cannot serve (after a message).
  int write_stem_th(int n);
  // The result the STEM answer names: "detected" for a line scan, else "detected.tif".
  const char* stem_result_name() const;
  // cell_depth and repetitions of the STEM answer: the thickness (slot 2) over the depth.
  void set_stem_repetitions();
  // Whole repeats of `depth` in `thickness`; a thickness short of a whole repeat by less than a
  // thousandth of it (21.725 A typed for a 21.7248 A supercell) counts that repeat. 0 for no depth.
  static int whole_repeats(double thickness, double depth);
  // Half-cell slices (a, b, a, ...) of "cella1.dat" and "cella2.dat" in the thickness.
  int half_cell_slices(double thickness);
  float cell_depth = 0;  // angstrom, depth of one repeat of the specimen
  int repetitions = 0;

  // ---- STEM parameter loops, STEM_2 runs and Simulate > old (mainwindow/form1_stem_loops.cpp) ----
  std::vector<ui::MenuRow> stem_loop_rows();     // Sim_driver > STEM: loop, loop 2var
  std::vector<ui::MenuRow> stem2_menu_rows();    // Sim_driver > STEM_2
  std::vector<ui::MenuRow> simulate_old_rows();  // Simulate > old
  void loop3Click(ui::Component* Sender);
  void loop2var1Click(ui::Component* Sender);
  void loop4Click(ui::Component* Sender);
  void loop2Click(ui::Component* Sender);
  void TempserieClick(ui::Component* Sender);
  void singleSTEMold1Click(ui::Component* Sender);
  void singleSTEM1Click(ui::Component* Sender);
  // False, after the message, when a negative substitution or Debye-Waller entry is not swept.
  bool loop_start_checks(bool two_variables, const char* sample_message);
  bool stem_loop_results();
  bool stem_loop_images();
  bool stem_loop2_results();
  bool stem_loop2_images();
  bool stem2_loop();
  // `runs` runs (slot 3, taken before the first) of the automatic STEM run summed into sum; false
  // after a failed run (message).
  bool average_stem_runs(immagini& sum, float runs, double logged_value, int value_index, int values);
  // 0, -1 slicing or run failure, -2 supercell not sliced.
  int stem2_prepare();
  // 0, or -1 after a message when the answer, the program or its result failed.
  int run_stem2();
  // What the STEM_2 run writes: "config.tif" from the driver, "detected.tif" from stemslic or the
  // remote script.
  const char* stem2_result_name() const;
  double loop_t0 = 0;  // processor time at the start of a loop, seconds
  void report_loop_time(const char* console_format);

  // ---- histogram chart, brightness controls and status bar (form1_histogram.cpp) ----
  // Redraws eq_graf from arg1: its histogram and the display window over it.
  void refresh_plot();
  // Writes the four display-state texts of arg1 into status panels 2 to 5.
  void update_status();
  // Connects the chart, the "log" box, brig and UpDown1 to the handlers below.
  void wire_histogram_controls();
  void LonClick(ui::Component* Sender);
  // Chart picks: button 0 left, 1 right; shift holds the chart's shift bits.
  void eq_grafMouseDown(int button, unsigned shift, int X, int Y);
  void eq_grafMouseUp(int button, unsigned shift, int X, int Y);
  void eq_grafZoom();
  void eq_grafAfterDraw();
  void brigChange(ui::Component* Sender);
  void brigEnter(ui::Component* Sender);
  void brigExit(ui::Component* Sender);
  void brigScroll(ui::Component* Sender);
  // up true for the up arrow.
  void UpDown1Click(ui::Component* Sender, bool up);

  // ---- views, pointer, zoom, scrolling, thumbnails, keys and resizing (form1_views.cpp) ----
  // Connects the views, scroll bars, zoom, thumbnails, paging buttons, popups, keys and resizing.
  void wire_view_controls();
  // Size of the first view: its frame less 25.
  int view_width() const;
  int view_height() const;
  void immago1MouseMove(ui::Component* Sender, ui::ShiftState Shift, int X, int Y);
  void immago1MouseDown(ui::Component* Sender, ui::MouseButton Button, ui::ShiftState Shift, int X, int Y);
  void immago1MouseUp(ui::Component* Sender, ui::MouseButton Button, ui::ShiftState Shift, int X, int Y);
  void immago2MouseMove(ui::Component* Sender, ui::ShiftState Shift, int X, int Y);
  void immago2MouseDown(ui::Component* Sender, ui::MouseButton Button, ui::ShiftState Shift, int X, int Y);
  void immago2MouseUp(ui::Component* Sender, ui::MouseButton Button, ui::ShiftState Shift, int X, int Y);
  void scrollaxChange(ui::Component* Sender);
  void scrollayChange(ui::Component* Sender);
  void scrollax2Change(ui::Component* Sender);
  void scrollay2Change(ui::Component* Sender);
  void selzoomChange(ui::Component* Sender);
  // Double click on thumbnail slot 0..5 of list 1 (arc1..arc6) or 2 (farc1..farc6).
  void thumbnail_dbl_click(int slot, int list);
  void Button1Click(ui::Component* Sender);  // "<" first list
  void Button3Click(ui::Component* Sender);  // ">" first list
  void Button6Click(ui::Component* Sender);  // "<<" first list
  void Button2Click(ui::Component* Sender);  // ">>" first list
  void Button4Click(ui::Component* Sender);  // "<" second list
  void Button5Click(ui::Component* Sender);  // ">" second list
  // menuarc
  void setasarg11Click(ui::Component* Sender);
  void setasarg21Click(ui::Component* Sender);
  void setasarg31Click(ui::Component* Sender);
  void delete1Click(ui::Component* Sender);
  void clearline1Click(ui::Component* Sender);
  void refresh_open_catalogue();
  void rename1Click(ui::Component* Sender);
  // Popup_units and the status bar: the read-out mode pix_unit.
  void pixels1Click(ui::Component* Sender);
  void xyrealdim1Click(ui::Component* Sender);
  void maxima2Click(ui::Component* Sender);
  void zangA1Click(ui::Component* Sender);
  void N1rteta1Click(ui::Component* Sender);
  void StatusBar1Click(ui::Component* Sender);
  void FormKeyPress(ui::Component* Sender, char& Key);
  void FormKeyDown(ui::Component* Sender, unsigned short& Key, ui::ShiftState Shift);
  void FormKeyUp(ui::Component* Sender, unsigned short& Key, ui::ShiftState Shift);
  // Keys 8, 2, 4, 6 move arg1's region of interest by 2 pixels.
  void Button7KeyPress(ui::Component* Sender, char& Key);
  void FormResize(ui::Component* Sender);
  // Redraws a view from its scroll bars; puts the scroll bars back to the image's view origin.
  void redraw_view1();
  void redraw_view2();
  void sync_scrollbars1();
  void sync_scrollbars2();
  // One origin per view: the image's view_origin (scroll positions) gives the bars' positions, the
  // pixel offset the picture is drawn from (view1_origin, view2_origin) that the read-out and the
  // drags add, and for the first view the zoom box; run whenever a view shows its image anew.
  void view_in_step(int view);
  bool view_syncing_ = false;  // the bars are being set from the image: their change events wait
  // Rebuilds arg1 in place after a Ctrl drag changed the parameter table: kind 1 the tiled
  // diffractogram, 2 the probe transfer image, 4 the linear image. Set by the imaging commands.
  std::function<void(int kind)> rebuild_interactive_image;

  // ---- double clicks on the views (form1_picks.cpp) ----
  void immago1DblClick(ui::Component* Sender);
  void immago2DblClick(ui::Component* Sender);

  // ---- maxima, lattice grids and indexing (form1_maxima.cpp) ----
  // Tools > Maxima (grid1, Indexing).
  std::vector<ui::MenuRow> maxima_menu_rows();
  // ToolButton29, IndBut and the popup topo1.
  void wire_maxima_controls();
  ui::ToolButton* IndBut = nullptr;
  // The double-click actions of the grid and index picks (6, 7, 8, 12, 13, 19, 25) at pixel
  // (px column, py row); false for another mode.
  bool maxima_pick(int px, int py);
  // Read-out mode 2: the indices and number of the maximum nearest to pixel (px column, py row).
  std::string maxima_readout(int px, int py);
  // Pick 20: the centroid of the peak under the pointer in calibrated units.
  void peak_readout(int px, int py);
  // Left-button drag with link_mode 2, 3 or 4: a manual link between the two nearest maxima.
  void link_drag_start(int px, int py);
  void link_drag_end(int px, int py);
  void createGriddirect1Click(ui::Component* Sender);
  void createGrid3lndirect1Click(ui::Component* Sender);
  void searchneighbour1Click(ui::Component* Sender);
  void clear1Click(ui::Component* Sender);
  void repairgrid1Click(ui::Component* Sender);
  void setsingle1Click(ui::Component* Sender);
  void setsingled21Click(ui::Component* Sender);
  void ToolButton29Click(ui::Component* Sender);
  void ToolButton29MouseUp(ui::Component* Sender, ui::MouseButton Button, ui::ShiftState Shift, int X, int Y);
  void index1Click(ui::Component* Sender);
  void index1sb1Click(ui::Component* Sender);
  void index3sb1Click(ui::Component* Sender);
  void Index2x21Click(ui::Component* Sender);
  void adjustind1Click(ui::Component* Sender);
  void reindexsb1Click(ui::Component* Sender);
  void Clear2Click(ui::Component* Sender);
  void freeindex1Click(ui::Component* Sender);
  void Neighbour_TypeClick(ui::Component* Sender);
  void IndButClick(ui::Component* Sender);
  void Index11Click(ui::Component* Sender);
  void Index21Click(ui::Component* Sender);
  void Index31Click(ui::Component* Sender);
  void Index41Click(ui::Component* Sender);
  void search_links_along_picks();
  void select_saved_arg1();
  void redraw_arg1();

  // ---- lattice analysis: Tools > Maxima > position, calc var, var to DALI, create mask; Tools > Mask;
  //      ToolButton1; picks 10, 11, 26; Windows > max analysis (form1_lattice.cpp) ----
  std::vector<ui::MenuRow> lattice_maxima_rows();
  std::vector<ui::MenuRow> mask_menu_rows();
  void wire_lattice_controls();
  // The delete, add and reorder picks at pixel (px column, py row); false for another mode.
  bool lattice_pick(int px, int py);
  void search_maxima(double min_distance, int radius, float threshold);
  void erode_or_dilate(int foreground, int times);
  void centred_mask(bool circle);
  void Search1Click(ui::Component* Sender);
  void delete2Click(ui::Component* Sender);
  void delsinglemax1Click(ui::Component* Sender);
  void delmaxinregion1Click(ui::Component* Sender);
  void addsinglemax1Click(ui::Component* Sender);
  void load2Click(ui::Component* Sender);
  void save3Click(ui::Component* Sender);
  void ToolButton1Click(ui::Component* Sender);
  void ToolButton1MouseUp(ui::Component* Sender, ui::MouseButton Button, ui::ShiftState Shift, int X, int Y);
  void fitmaxval1Click(ui::Component* Sender);
  void localdist11Click(ui::Component* Sender);
  void interspace2Click(ui::Component* Sender);
  void variableDALI1Click(ui::Component* Sender);
  void fitmaxval2Click(ui::Component* Sender);
  void fitpos1Click(ui::Component* Sender);
  void localdist1Click(ui::Component* Sender);
  void localdist21Click(ui::Component* Sender);
  void interspace1Click(ui::Component* Sender);
  void createmask1Click(ui::Component* Sender);
  void Erode1Click(ui::Component* Sender);
  void Dilate1Click(ui::Component* Sender);
  void multierode1Click(ui::Component* Sender);
  void MultiDilate1Click(ui::Component* Sender);
  void Fill1Click(ui::Component* Sender);
  void Inverse1Click(ui::Component* Sender);
  void findparticles1Click(ui::Component* Sender);
  void maskedaverage1Click(ui::Component* Sender);
  void Circularmask1Click(ui::Component* Sender);
  void Rectmask1Click(ui::Component* Sender);
  void maxanalysis1Click(ui::Component* Sender);

  // ---- tool bar (form1_toolbar.cpp) ----
  void build_tool_bar();
  void wire_tool_button(int number, ui::NotifyEvent click);
  void ToolButton2Click(ui::Component* Sender);
  void ToolButton3Click(ui::Component* Sender);

  // ---- transport of intensity, propagation, decomposition, dipoles and measurements
  //      (mainwindow/form1_tie_commands.cpp) ----
  // Functions > TIE and EELS; Tools > Spec_curves > morva > dip; the Special-menu rows merged into
  // Quarv, Propaga, TIE ->, phase, tomo, C, Add arrow, Spin tools, and "find direct", "test".
  std::vector<ui::MenuRow> tie_functions_menu_rows();
  std::vector<ui::MenuRow> dip_menu_rows();
  void merge_phase_measure_rows(std::vector<ui::MenuRow>& rows);
  void TIE3Click(ui::Component* Sender);
  void Prop1Click(ui::Component* Sender);
  void Dipolegraph1Click(ui::Component* Sender);
  void doubleTIE1Click(ui::Component* Sender);
  void TIE41Click(ui::Component* Sender);
  void TIE51Click(ui::Component* Sender);
  void adddipoles1Click(ui::Component* Sender);
  void CalcM11Click(ui::Component* Sender);
  void f2Click(ui::Component* Sender);
  void extractphasebyinterf1Click(ui::Component* Sender);
  void Unwrap31Click(ui::Component* Sender);
  void decompose1Click(ui::Component* Sender);
  void optimizedecomp1Click(ui::Component* Sender);
  // The coefficient map of arg1 on LG(l, n), lmin <= l < lmax, n < nmax, waist w; with rebuilt,
  // also the wave rebuilt from the modes. The entropy of that map for one waist.
  immagini lg_coefficients(int lmin, int lmax, int nmax, double w, immagini* rebuilt);
  double decomposition_entropy(int lmin, int lmax, int nmax, double w);
  void Test1Click(ui::Component* Sender);
  void propaga31Click(ui::Component* Sender);
  void Bzdeform1Click(ui::Component* Sender);
  void Dipoleline1Click(ui::Component* Sender);
  void Dipolefit1Click(ui::Component* Sender);
  void Dipolerfit1Click(ui::Component* Sender);
  void Dipoleload1Click(ui::Component* Sender);
  void Multipole1Click(ui::Component* Sender);
  void Dipolesquare1Click(ui::Component* Sender);
  void radtraClick(ui::Component* Sender);
  // One shift-correlation curve: kind 0 "C2 vs teta" .. 4 "auto C vs teta 2".
  void c_curve_command(int kind, const char* name);
  void cvsteta1Click(ui::Component* Sender);
  void C2vstetav21Click(ui::Component* Sender);
  void c2vstetav31Click(ui::Component* Sender);
  void autocvstilt1Click(ui::Component* Sender);
  void autocstilt21Click(ui::Component* Sender);
  void calclamda1Click(ui::Component* Sender);
  void findxyfromar1ar21Click(ui::Component* Sender);
  void finddirect1Click(ui::Component* Sender);
  void grad1Click(ui::Component* Sender);
  void rot1Click(ui::Component* Sender);
  void grapa21Click(ui::Component* Sender);
  void Spindir1Click(ui::Component* Sender);
  void test2Click(ui::Component* Sender);

  // ---- autostem and TEM runs, Parameters > scanning/loop/set, Sim_driver > debug, Simulate
  //      potentials and old steps, Iterator (mainwindow/form1_tem_runs*.cpp) ----
  std::vector<ui::MenuRow> autostem_rows();       // Sim_driver > STEM > autostem
  std::vector<ui::MenuRow> tem_driver_rows();     // Sim_driver > TEM and debug
  std::vector<ui::MenuRow> scan_loop_menu_rows(); // Parameters > scanning, loop
  std::vector<ui::MenuRow> param_set_menu_rows(); // Parameters > set
  void merge_simulate_rows(std::vector<ui::MenuRow>& rows);  // Simulate > potential, potential2, old
  void autostem1Click(ui::Component* Sender);
  void autoslice1Click(ui::Component* Sender);
  void multislice1Click(ui::Component* Sender);
  void image3Click(ui::Component* Sender);
  void imageloop1Click(ui::Component* Sender);
  void loopautoslice1Click(ui::Component* Sender);
  void Iterator1Click(ui::Component* Sender);
  void scanning1Click(ui::Component* Sender);
  void loop1Click(ui::Component* Sender);
  void save2Click(ui::Component* Sender);
  void load1Click(ui::Component* Sender);
  void standard1Click(ui::Component* Sender);
  void dime1_2Click(ui::Component* Sender);
  void profileserie1Click(ui::Component* Sender);
  void Loop5Click(ui::Component* Sender);
  void createsample1Click(ui::Component* Sender);
  void potential2Click(ui::Component* Sender);
  void writefiles1Click(ui::Component* Sender);
  void totpotential1Click(ui::Component* Sender);
  void probe1Click(ui::Component* Sender);
  void potential1Click(ui::Component* Sender);
  void potential21Click(ui::Component* Sender);
  void translate1Click(ui::Component* Sender);
  void stemstep1Click(ui::Component* Sender);
  void directcreate11Click(ui::Component* Sender);
  void thcutClick(ui::Component* Sender);
  // "stem_th2": 0 written; -1 no slices, zero slice thickness or n 0; -2 cannot open (after a
  // message); -3 more detectors than the table holds (after a message).
  int write_stem_th2(int n);
  // Writes "sample2.krk" and "stem_th2", runs the autostem variant; 0, or negative after a message.
  int run_autostem();
  // The image autostem leaves: "detected000000.tif" from generation 3 on, else "detected.tif".
  const char* autostem_result_name() const;
  // "tem_ms" of multislice (with "ima.ans"/"probe.ans" for an exit wave): 0, -1 after a message.
  int write_tem_ms_multislice();
  // "tem_ms" of autoslic: 0; -1 cannot open or zero slice thickness; -2 not sliced.
  int write_tem_ms_autoslic();
  int write_probe_ans();  // 0, or -1 after a message
  int write_ima_ans();    // 0, or -1 after a message
  // Stale results removed, answers written, probe, autoslic and (with_image) image run, each
  // checked: 0; -1 tem_ms not written, -2 no probe1.tif, -3 no wav1.tif or TEM1.tif, -4 no tem_ms.
  int run_autoslic(int with_image);
  // Runs the image variant of the generation on "ima.ans"; 0 or negative after a message.
  int run_image_program();
  // The loops: the number of images made (>= 0), or -1 step 0, -3 a run failed (after a message).
  void start_tem_loop_log();
  int image_loop();
  int autoslic_loop();
  // "cella1.dat" and "cella2.dat" by the option's cell builder (1: vostrek3 on a fresh "ans", else
  // in process); 0, or negative after a message.
  int make_half_cells();
  // True when the layered column sample (the recipe) has a cell to build from; otherwise shows
  // that `command` works on that sample, that there is none, and where to make or open one.
  bool column_sample_ready(const char* command);
  // True when the probe sampling (slots 54 and 55, "probe pix") lies in 2 .. 16384 and its
  // extents (slots 52 and 53, "real dim") are positive; otherwise a message names the slots and
  // Parameters > beam/det, where they are set.
  bool probe_sampling_ready(const char* command);
  // Reads a T32 result and appends it; false (after "file %s not found") when it is missing.
  bool append_result(const char* name);

  // ---- normalisation, background, gain, polar layouts, profiles of images, the Image menu and the
  //      Extra menu's calibration, units and centre (mainwindow/form1_normalize.cpp,
  //      form1_polar.cpp, form1_profiles.cpp, form1_image_menu.cpp) ----
  std::vector<ui::MenuRow> normalize_menu_rows();   // Tools > Normalize, Tools > Background
  std::vector<ui::MenuRow> profiles_menu_rows();    // Tools > Profiles
  void merge_polar_rows(std::vector<ui::MenuRow>& rows);  // Tools > Trasform > Polar
  std::vector<ui::MenuRow> image_command_rows();    // the Image menu
  std::vector<ui::MenuRow> extra_calibration_rows();  // Extra > calibrate, swap units, CENTRE
  void atsides1Click(ui::Component* Sender);
  void interpolatexsides1Click(ui::Component* Sender);
  void getgaincurve1Click(ui::Component* Sender);
  void rescaleusingprofile1Click(ui::Component* Sender);
  void checkN1Click(ui::Component* Sender);
  void Ibdb1Click(ui::Component* Sender);
  void torefarea1Click(ui::Component* Sender);
  void toarea1Click(ui::Component* Sender);
  void setbackground1Click(ui::Component* Sender);
  void calcbackgrxknown1Click(ui::Component* Sender);
  void setbackground2Click(ui::Component* Sender);
  void IIb1Click(ui::Component* Sender);
  void Removeselectedbkgintensity1Click(ui::Component* Sender);
  void Interpolaterect1Click(ui::Component* Sender);
  void Averagerect1Click(ui::Component* Sender);
  void linebyline1Click(ui::Component* Sender);
  void linebylineparabolic1Click(ui::Component* Sender);
  void makepolar1Click(ui::Component* Sender);
  void makeunpolar1Click(ui::Component* Sender);
  void makeunpolarr21Click(ui::Component* Sender);
  void makeunpolar21Click(ui::Component* Sender);
  void analizeunpolar1Click(ui::Component* Sender);
  void filterpolarfreq1Click(ui::Component* Sender);
  void Analizevsshift1Click(ui::Component* Sender);
  void tetaprofile1Click(ui::Component* Sender);
  void sectortetaprofile1Click(ui::Component* Sender);
  void rprofile2Click(ui::Component* Sender);
  void rprofilesect1Click(ui::Component* Sender);
  void lineprofile1Click(ui::Component* Sender);
  void Histogram21Click(ui::Component* Sender);
  void histogram1Click(ui::Component* Sender);
  void diffhistog1Click(ui::Component* Sender);
  void sumalongx1Click(ui::Component* Sender);
  void sumalongy1Click(ui::Component* Sender);
  void sumcompalongy1Click(ui::Component* Sender);
  void f1vsf21Click(ui::Component* Sender);
  void showlist1Click(ui::Component* Sender);
  void maxalongy1Click(ui::Component* Sender);
  void sumalongxmasked1Click(ui::Component* Sender);
  void imagetoprofiles1Click(ui::Component* Sender);
  void extractyprofile1Click(ui::Component* Sender);
  // Reads a curve chosen in the open dialog importprofile into the profile list (bound to no event).
  void Importprofile1Click(ui::Component* Sender);
  void setcolormap1Click(ui::Component* Sender);
  void scalex1Click(ui::Component* Sender);
  void scaley1Click(ui::Component* Sender);
  void colorscale1Click(ui::Component* Sender);
  void extcolscale1Click(ui::Component* Sender);
  void calibrate1Click(ui::Component* Sender);
  void Fourier2Click(ui::Component* Sender);
  void setxy1Click(ui::Component* Sender);
  void copycal1Click(ui::Component* Sender);
  void pastecal1Click(ui::Component* Sender);
  void details1Click(ui::Component* Sender);
  void aberration1Click(ui::Component* Sender);
  void statistics1Click(ui::Component* Sender);
  void norm1Click(ui::Component* Sender);
  void setparam1Click(ui::Component* Sender);
  void export3D1Click(ui::Component* Sender);
  void layered1Click(ui::Component* Sender);
  void to3DIMage1Click(ui::Component* Sender);
  void swapunits1Click(ui::Component* Sender);
  void centre1Click(ui::Component* Sender);
  // Pick 9: the Fourier calibration's spot near view pixel (vx column, vy row) of the log image.
  void fourier_calibration_pick(int px, int py);
  int grid_source_index = -1;  // archive index of the image a Fourier pick calibrates
  int grid_source_list = 1;    // and its list
  const immagini* grid_source_image = nullptr;  // the image itself, found again by identity
  double copied_pix_x = 0, copied_pix_y = 0;
  // ---- transforms, edit, multi-image commands and focus searches (mainwindow/form1_transform_commands.cpp,
  //      form1_edit_commands.cpp, form1_multimage.cpp, form1_focus_search.cpp) ----
  std::vector<ui::MenuRow> trasform_menu_items();  // Tools > Trasform (Polar merges into it)
  std::vector<ui::MenuRow> edit_command_rows();    // Edit
  std::vector<ui::MenuRow> multimage_menu_rows();  // Tools > Multimage
  std::vector<ui::MenuRow> focus_special_rows();   // Special > MEM, Stem_get_focus
  void wire_transform_buttons();                   // ToolButton23, ToolButton28
  void wire_edit_controls();                       // thcut2, menuarc > unite
  ui::Button* thcut2 = nullptr;
  void rotate901Click(ui::Component* Sender);
  void rotate180Click(ui::Component* Sender);
  void fliphor1Click(ui::Component* Sender);
  void flipver1Click(ui::Component* Sender);
  void rotate2Click(ui::Component* Sender);
  void ToolButton23Click(ui::Component* Sender);
  void rotate_arg1(float theta);
  void duplicateimage1Click(ui::Component* Sender);
  void replicatesim1Click(ui::Component* Sender);
  void addnoise1Click(ui::Component* Sender);
  void singleelectron1Click(ui::Component* Sender);
  void N0pad1Click(ui::Component* Sender);
  void N0windowing1Click(ui::Component* Sender);
  void thereshold1Click(ui::Component* Sender);
  void thcut2Click(ui::Component* Sender);
  void dicretelevels1Click(ui::Component* Sender);
  void gaussianblur1Click(ui::Component* Sender);
  void simmetrize1Click(ui::Component* Sender);
  void simmetrizey1Click(ui::Component* Sender);
  void reflectxy1Click(ui::Component* Sender);
  void realswap1Click(ui::Component* Sender);
  void Unwrap1Click(ui::Component* Sender);
  void Stitch1Click(ui::Component* Sender);
  void Stitch21Click(ui::Component* Sender);
  void copyannotation1Click(ui::Component* Sender);
  void pasteinto1Click(ui::Component* Sender);
  void pasteannotation1Click(ui::Component* Sender);
  void cropa2narea1Click(ui::Component* Sender);
  void ToolButton28Click(ui::Component* Sender);
  void crop_arg1(int width, int height, int left, int top);
  void all1Click(ui::Component* Sender);
  void reallyall1Click(ui::Component* Sender);
  void center1Click(ui::Component* Sender);
  void copy3Click(ui::Component* Sender);
  void paste2Click(ui::Component* Sender);
  void numerical1Click(ui::Component* Sender);
  void select_around(immagini& image, int row, int column);
  void cutaroundbaric1Click(ui::Component* Sender);
  void cutaroundcen1Click(ui::Component* Sender);
  void tox1Click(ui::Component* Sender);
  void newdim1Click(ui::Component* Sender);
  void splinenewdim1Click(ui::Component* Sender);
  void rebin1Click(ui::Component* Sender);
  void sincspline1Click(ui::Component* Sender);
  void Sincinterpol1Click(ui::Component* Sender);
  void onrightofarg11Click(ui::Component* Sender);
  void join1Click(ui::Component* Sender);
  void align1Click(ui::Component* Sender);
  void setref1Click(ui::Component* Sender);
  void alxcr1Click(ui::Component* Sender);
  void MEsearchfocus1Click(ui::Component* Sender);
  void searchblur1Click(ui::Component* Sender);
  void STEMdefocus1Click(ui::Component* Sender);
  void FFTmethod1Click(ui::Component* Sender);
  void reflexesanalysis1Click(ui::Component* Sender);
  void evalBLUR1Click(ui::Component* Sender);
  bool ask_scan(bool blur, entropy_scan_settings& s);
  double score_kernel(deconvolution_scorer& scorer, const immagini& kernel, const entropy_scan_settings& s,
                      immagini* keep);
  double entropy_scan(const entropy_scan_settings& s, const char* console_format, const char* curve_name,
                      const std::function<double(double)>& entropy_at);

  // ---- Bloch waves (Windows > BWcalc, Sim_driver > Bloch) ----
  std::vector<ui::MenuRow> bloch_menu_rows();
  void BWcalc1Click(ui::Component* Sender);
  void Read11Click(ui::Component* Sender);
  void plotwave1Click(ui::Component* Sender);
  // The fixed answer files of the gallium arsenide runs; false after a message when not written.
  bool write_gaas_input();
  bool write_gaas_run_input();
  bool write_gaas_wave_input(int a, int b);

  // ---- probe, beam and aberration-phase images, "stem at", contrast-transfer displays, tool
  //      buttons 25 and 31 (mainwindow/form1_probe_ctf.cpp); linear STEM images
  //      (form1_probe_ctf_linear.cpp); diffuse-scattering calculators (form1_probe_ctf_mu.cpp) ----
  // Simulate: Beam, stem at, chi-chiQ, Chi->, linear_stem, CTF, mu model.
  std::vector<ui::MenuRow> probe_ctf_menu_rows();
  // Special > Propaga > pro4interact.
  void merge_probe_ctf_special_rows(std::vector<ui::MenuRow>& rows);
  // Tool buttons 25 and 31 and the Ctrl-drag rebuild of the interactive displays.
  void wire_probe_ctf_controls();
  void rebuild_display(int kind);
  // Slots 54, 55 := the image's pixel counts, 52, 53 := its extents in A; false (after a message,
  // with the table unchanged) when its axes are not lengths.
  bool sampling_from_image(const immagini& image);
  // The same for a diffractogram: slots 52, 53 := pixel count / extent (an extent below 1e-10 as 1).
  void sampling_from_spectrum(const immagini& image);
  // The microscope conditions of the table into the image's header.
  void copy_params_to_image(immagini& image);
  // "linear image approx" into result instead of the archive; 0, or -1 when it ended early.
  int linear_image_approx(immagini& result);
  // Replace 0 appends the display, 1 puts it in place of arg1.
  void tiled_amorph_ctf(const immagini& image, int replace);
  void tiled_probe_ctf(immagini& image, int replace);
  // Double-click pick 3: the STEM run at the clicked point.
  void stem_at_pick();
  void beamprobe1Click(ui::Component* Sender);
  void beamprobe2dump1Click(ui::Component* Sender);
  void beammask1Click(ui::Component* Sender);
  void beamprobetry1Click(ui::Component* Sender);
  void beamvortex1Click(ui::Component* Sender);
  void beamcustomchi1Click(ui::Component* Sender);
  void stemat1Click(ui::Component* Sender);
  void chichiQ1Click(ui::Component* Sender);
  void chi1Click(ui::Component* Sender);
  void chitry1Click(ui::Component* Sender);
  void chiunwrap1Click(ui::Component* Sender);
  void chiunwrap21Click(ui::Component* Sender);
  void linearimageapprox1Click(ui::Component* Sender);
  void linear3D1Click(ui::Component* Sender);
  void lineardetectoraware1Click(ui::Component* Sender);
  void linearchromatic1Click(ui::Component* Sender);
  void lineariteractive1Click(ui::Component* Sender);
  void amorphousCTF1Click(ui::Component* Sender);
  void TiledamorphexpCTF1Click(ui::Component* Sender);
  void refineCTF1Click(ui::Component* Sender);
  void TryCTF1Click(ui::Component* Sender);
  void HRTEMctf1Click(ui::Component* Sender);
  void pro4interact1Click(ui::Component* Sender);
  void ToolButton25MouseUp(ui::Component* Sender, ui::MouseButton Button, ui::ShiftState Shift, int X, int Y);
  void ToolButton31MouseDown(ui::Component* Sender, ui::MouseButton Button, ui::ShiftState Shift, int X, int Y);
  void mucalc1Click(ui::Component* Sender);
  void CalcC1Click(ui::Component* Sender);
  void Calcteta1Click(ui::Component* Sender);
  void chi_command(bool own, bool vector, const char* name);
  void refine_ctf_display();
  enum class linear_variant { approx, three_d, detector, chromatic };
  bool linear_prepare(linear_variant variant, int& n);
  void linear_tds_question();
  immagini linear_result(immagini& V, const immagini& P, bool real);
  void append_linear_result(const immagini& R);
  double diffuse_exponent(int Z);

 private:
  void open_command_line_image(immagini& scratch);
  // Views: the drag's region for arg1, the Ctrl release by kind (false: the handler ends there),
  // the thumbnail the popup was opened on, the strip's first index shown, the layout that follows
  // the window's size, and the calibration pick.
  void region_from_drag();
  bool ctrl_release(view_point position, bool shift);
  bool popup_thumbnail(int& number, int& list) const;
  void show_first_visible();
  void follow_window_size();
  void calibrate_along_line(immagini& image, double fx, double fy);
  struct control_bounds {
    ui::Control* control;
    int left, top, width, height;
  };
  std::vector<control_bounds> design_bounds;
};

extern TForm1* Form1;
