// SPDX-License-Identifier: GPL-3.0-or-later
// The profile workbench: lists the main window's shared profile list, draws the two operand curves
// arg1 (red) and arg2 (blue) into the main window's six chart series shown on its chart, and runs
// the commands on curves. It owns no curve of the shared list, only indices into it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "profile/profili.h"
#include "profile/proflist.h"
#include "profiletools/edx.h"

namespace chart {
class Chart;
class Series;
}  // namespace chart

class TAtomform;

class Tprofchooser : public ui::Form {
 public:
  explicit Tprofchooser(ui::Component* owner);
  ~Tprofchooser() override;

  // ---- controls ----
  ui::ListBox* elenco;
  ui::Edit* searg1;
  ui::Edit* searg2;
  ui::Shape* Shape1;
  ui::Shape* Shape2;
  ui::Button* setarg1;
  ui::Button* setarg2;
  ui::Button* Button4;  // "x"
  ui::Button* Button1;  // "refresh"
  ui::Button* Button3;  // "clear all"
  ui::Memo* notem;
  ui::ChartView* graf1;
  ui::StatusBar* StatusBar1;
  ui::ToolBar* ToolBar1;
  ui::ToolButton* ToolButton1;
  ui::ToolButton* ToolButton3;
  ui::ToolButton* ToolButton4;
  ui::ToolButton* ToolButton5;
  ui::ToolButton* ae;
  ui::ToolButton* ToolButton10;
  ui::RadioGroup* RadioGroup1;
  ui::SaveDialog* exportprofi;
  ui::MainMenu* MainMenu1;
  ui::PopupMenu* PopupMenu1;  // on elenco
  ui::PopupMenu* PopupMenu2;  // on the form and the chart
  // The chart shown by graf1 and its marker series "marchi".
  std::shared_ptr<chart::Chart> chart;
  std::unique_ptr<chart::Series> Series1;

  // ---- members ----
  int marker_count = 0;
  int arg1 = 0;
  int arg2 = -1;
  int extra_plots[5] = {-1, -1, -1, -1, -1};
  // The focus fits' five free/fixed switches, then their four state ints.
  int fit_flags[9] = {0, 1, 0, 1, 0, 0, 0, 0, 0};
  double x_scale[2] = {0, 0};
  double y_scale[2] = {0, 0};
  int autoscale = 1;
  int tool_mode = 0;
  // Last mouse position over the chart, in axis values once the chart can convert it.
  double mouse_x = 0, mouse_y = 0;
  int hide_choice = 0;
  double translate_from = 0, translate_to = 0;
  proflist own_list;
  int equal_aspect = 0;
  int move_flag = 0;
  profili custom_profile;

  // ---- core ----
  void refresh_list();
  void replot();
  void searg1Change(ui::Component* Sender);
  void searg2Change(ui::Component* Sender);
  void setarg1Click(ui::Component* Sender);
  void setarg2Click(ui::Component* Sender);
  void setasarg11Click(ui::Component* Sender);
  void setasarg21Click(ui::Component* Sender);
  void elencoDblClick(ui::Component* Sender);
  void Button1Click(ui::Component* Sender);
  void FormClose(ui::Component* Sender, ui::CloseAction& Action);
  void FormCloseQuery(ui::Component* Sender, bool& CanClose);
  void FormDestroy(ui::Component* Sender);

  // ---- list popup, chart popup, Edit menu, tool bar, buttons, chart events (chart commands) ----
  std::vector<ui::MenuRow> list_popup_rows();
  std::vector<ui::MenuRow> chart_popup_rows();
  std::vector<ui::MenuRow> edit_menu_rows();
  void delete2Click(ui::Component* Sender);
  void rename1Click(ui::Component* Sender);
  void incrementalplot1Click(ui::Component* Sender);
  void arg31Click(ui::Component* Sender);
  void plot41Click(ui::Component* Sender);
  void plot51Click(ui::Component* Sender);
  void plot61Click(ui::Component* Sender);
  void print1Click(ui::Component* Sender);
  void sety1Click(ui::Component* Sender);
  void setx1Click(ui::Component* Sender);
  void autoscale1Click(ui::Component* Sender);
  void setdy1Click(ui::Component* Sender);
  void logx1Click(ui::Component* Sender);
  void logy1Click(ui::Component* Sender);
  void ScientificY1Click(ui::Component* Sender);
  void ScientificX1Click(ui::Component* Sender);
  void this1Click(ui::Component* Sender);
  void this2Click(ui::Component* Sender);
  void point1Click(ui::Component* Sender);
  void line1Click(ui::Component* Sender);
  void bars1Click(ui::Component* Sender);
  void linepoint1Click(ui::Component* Sender);
  void Move1Click(ui::Component* Sender);
  void Edit1Click(ui::Component* Sender);
  void Fontinc1Click(ui::Component* Sender);
  void AxisName1Click(ui::Component* Sender);
  void size11Click(ui::Component* Sender);
  void size12Click(ui::Component* Sender);
  void size51Click(ui::Component* Sender);
  void Add1Click(ui::Component* Sender);
  void clearall1Click(ui::Component* Sender);
  void Deletelast1Click(ui::Component* Sender);
  void Print2Click(ui::Component* Sender);
  void Start1Click(ui::Component* Sender);
  void To1Click(ui::Component* Sender);
  void to01Click(ui::Component* Sender);
  void Copymetafile1Click(ui::Component* Sender);
  void Copy1Click(ui::Component* Sender);
  void Delete1Click(ui::Component* Sender);
  void selectall1Click(ui::Component* Sender);
  void ToolButton4Click(ui::Component* Sender);
  void ToolButton5Click(ui::Component* Sender);
  void aeClick(ui::Component* Sender);
  void ToolButton1Click(ui::Component* Sender);
  void ToolButton3Click(ui::Component* Sender);
  void ToolButton10Click(ui::Component* Sender);
  void Button3Click(ui::Component* Sender);
  void Button4Click(ui::Component* Sender);
  void graf1MouseMove(unsigned Shift, int X, int Y);
  void graf1Click();
  void graf1ClickSeries(chart::Series* Series, int ValueIndex);
  void graf1DblClick();
  void graf1Zoom();
  void graf1GetLegendText(int index, std::string& text);

  // ---- Analysis > operations ----
  std::vector<ui::MenuRow> operations_rows();
  void fastinverttox1Click(ui::Component* Sender);
  void xfromy1Click(ui::Component* Sender);
  void pointinvert1Click(ui::Component* Sender);
  void fastdirectxy1Click(ui::Component* Sender);
  void multiinverttox1Click(ui::Component* Sender);
  void multiinvert21Click(ui::Component* Sender);
  void swapxy1Click(ui::Component* Sender);
  void arg1vsarg21Click(ui::Component* Sender);
  void traslatex1Click(ui::Component* Sender);
  void revertx1Click(ui::Component* Sender);
  void sortx1Click(ui::Component* Sender);
  void rescalex1Click(ui::Component* Sender);
  void removepoint1Click(ui::Component* Sender);
  void movepoint1Click(ui::Component* Sender);
  void symmetrizex1Click(ui::Component* Sender);
  void resample1Click(ui::Component* Sender);
  void rescalebyma1Click(ui::Component* Sender);
  void revertaround01Click(ui::Component* Sender);

  // ---- Analysis > normalize to ----
  std::vector<ui::MenuRow> normalize_rows();
  void left1Click(ui::Component* Sender);
  void right1Click(ui::Component* Sender);
  void higherval1Click(ui::Component* Sender);
  void interpolatedline1Click(ui::Component* Sender);
  void fittedline1Click(ui::Component* Sender);
  void sidesideline1Click(ui::Component* Sender);
  void highervalbck1Click(ui::Component* Sender);
  void sidesidemanual1Click(ui::Component* Sender);
  void totalarea1Click(ui::Component* Sender);
  void parabolicfit1Click(ui::Component* Sender);
  void linearfit2Click(ui::Component* Sender);
  void expnentialfit1Click(ui::Component* Sender);

  // ---- Analysis > simple math. and math ----
  std::vector<ui::MenuRow> simple_math_rows();
  std::vector<ui::MenuRow> math_rows();
  void arg1arg21Click(ui::Component* Sender);
  void arg1arg22Click(ui::Component* Sender);
  void N1arg11Click(ui::Component* Sender);
  void arg1offset1Click(ui::Component* Sender);
  void arg1const1Click(ui::Component* Sender);
  void arg1ag21Click(ui::Component* Sender);
  void arg1arg23Click(ui::Component* Sender);
  void averageClick(ui::Component* Sender);
  void weightaver1Click(ui::Component* Sender);
  void Thereshold1Click(ui::Component* Sender);
  void arg1arg1arg2arg21Click(ui::Component* Sender);
  void firstderivarive1Click(ui::Component* Sender);
  void integrate1Click(ui::Component* Sender);
  void cosarg11Click(ui::Component* Sender);
  void sinarg11Click(ui::Component* Sender);
  void sqrtarg11Click(ui::Component* Sender);
  void logarg11Click(ui::Component* Sender);
  void arg1n1Click(ui::Component* Sender);
  void arClick(ui::Component* Sender);
  void atansarg1arg21Click(ui::Component* Sender);
  void Jarg1par1Click(ui::Component* Sender);

  // ---- Simulation menu: probe, MTF, chi, focal series, 2-D probe MTF, focus fits, CTF ----
  std::vector<ui::MenuRow> simulation_rows();
  void probe1Click(ui::Component* Sender);
  void mtf1Click(ui::Component* Sender);
  void chi1Click(ui::Component* Sender);
  void mtfold1Click(ui::Component* Sender);
  void chiseries1Click(ui::Component* Sender);
  void mtfspecial1Click(ui::Component* Sender);
  void probespecial1Click(ui::Component* Sender);
  void probeserie1Click(ui::Component* Sender);
  void focalserie1Click(ui::Component* Sender);
  void focalkserie1Click(ui::Component* Sender);
  void TFvsfocusapex1Click(ui::Component* Sender);
  void mtf2Click(ui::Component* Sender);
  void mtfvsdefastigteta1Click(ui::Component* Sender);
  void mtfvsdefapshift1Click(ui::Component* Sender);
  void mtfvsdefsprd1Click(ui::Component* Sender);
  void mtfvscoma1Click(ui::Component* Sender);
  void mtfvs3fastig1Click(ui::Component* Sender);
  void mtfvstilt1Click(ui::Component* Sender);
  void mtfvstetang1Click(ui::Component* Sender);
  void fitfocus1Click(ui::Component* Sender);
  void fitfocusastig1Click(ui::Component* Sender);
  void vsdef1Click(ui::Component* Sender);
  void C2vstilt1Click(ui::Component* Sender);

  // ---- Simulation menu: segregation, diffusion walk, P.O. estimate ----
  // Adds their rows and puts the thermal-diffuse, segregation and calibration rows in menu order.
  void add_segregation_rows(std::vector<ui::MenuRow>& rows);
  void segregation1Click(ui::Component* Sender);
  void diffuse1Click(ui::Component* Sender);
  void POestimate1Click(ui::Component* Sender);

  // ---- Simulation menu: TDS cross sections, SD_calib, saturation, strain serie ----
  std::vector<ui::MenuRow> tds_calibration_rows();
  void vsangle1Click(ui::Component* Sender);
  void tdsnormalize1Click(ui::Component* Sender);
  void tsnorm21Click(ui::Component* Sender);
  void TDSnormr1Click(ui::Component* Sender);
  void SDcalib1Click(ui::Component* Sender);
  void saturation1Click(ui::Component* Sender);
  void strainserie1Click(ui::Component* Sender);

  // ---- Analysis > fitting curves, utils, fft, smoothing; X-ray lines and EDX quantification ----
  ui::ToolButton* EDX2;  // opens an EDX line picker
  ui::ToolButton* EDX1;  // fits gaussians at the chart markers and writes the composition
  TAtomform* atom_picker = nullptr;
  EDXlist edx_lines;
  void build_edx_tools();
  std::vector<ui::MenuRow> fitting_rows();
  std::vector<ui::MenuRow> sqrt_fit_rows();
  std::vector<ui::MenuRow> custom_fit_rows();
  std::vector<ui::MenuRow> utils_rows();
  std::vector<ui::MenuRow> fft_rows();
  std::vector<ui::MenuRow> smoothing_rows();
  void EDX1Click(ui::Component* Sender);
  void EDX2Click(ui::Component* Sender);
  void fit1Click(ui::Component* Sender);
  void linearfit1Click(ui::Component* Sender);
  void polinomial2Click(ui::Component* Sender);
  void paraserie1Click(ui::Component* Sender);
  void a1a2x1Click(ui::Component* Sender);
  void a1a2xa3a41Click(ui::Component* Sender);
  void gaussfit1Click(ui::Component* Sender);
  void gaussfit2Click(ui::Component* Sender);
  void bigaussianfix1Click(ui::Component* Sender);
  void multigauss1Click(ui::Component* Sender);
  void Mgaussianatmarker1Click(ui::Component* Sender);
  void haussspect1Click(ui::Component* Sender);
  void exp1Click(ui::Component* Sender);
  void errfunct1Click(ui::Component* Sender);
  void atan1Click(ui::Component* Sender);
  void Circle1Click(ui::Component* Sender);
  void lorentz11Click(ui::Component* Sender);
  void multisqrt1Click(ui::Component* Sender);
  void multisqrt21Click(ui::Component* Sender);
  void multisqrtdeg41Click(ui::Component* Sender);
  void sqrtpoly1Click(ui::Component* Sender);
  void sqrtGblur1Click(ui::Component* Sender);
  void customlinfit1Click(ui::Component* Sender);
  void Cus1Click(ui::Component* Sender);
  void customadapt1Click(ui::Component* Sender);
  void customcombo1Click(ui::Component* Sender);
  void customiit1Click(ui::Component* Sender);
  void customtry1Click(ui::Component* Sender);
  void adjustdir1Click(ui::Component* Sender);
  void setangle1Click(ui::Component* Sender);
  void ortgonalizetoarg21Click(ui::Component* Sender);
  void abruptness1Click(ui::Component* Sender);
  void makeserie1Click(ui::Component* Sender);
  void statistics1Click(ui::Component* Sender);
  void showdetail1Click(ui::Component* Sender);
  void freqcount1Click(ui::Component* Sender);
  void statserie1Click(ui::Component* Sender);
  void Crosscorr1Click(ui::Component* Sender);
  void entropy1Click(ui::Component* Sender);
  void X1Click(ui::Component* Sender);
  void sinetransform1Click(ui::Component* Sender);
  void adiacentaver1Click(ui::Component* Sender);
  void rebin1Click(ui::Component* Sender);
  void realspacerebin1Click(ui::Component* Sender);
  void rebinint1Click(ui::Component* Sender);
  void rebinvar1Click(ui::Component* Sender);

  // ---- File, Plot, Tools, Macros and QW_energy menus, Analysis > deconv ----
  std::vector<ui::MenuRow> file_menu_rows();
  std::vector<ui::MenuRow> plot_menu_rows();
  std::vector<ui::MenuRow> tools_menu_rows();
  std::vector<ui::MenuRow> macros_menu_rows();
  std::vector<ui::MenuRow> qw_menu_rows();
  void importprofile1Click(ui::Component* Sender);
  void importserie1Click(ui::Component* Sender);
  void importrowsasprofi1Click(ui::Component* Sender);
  void importcolasprofi1Click(ui::Component* Sender);
  void exportprofile1Click(ui::Component* Sender);
  void exportBMP1Click(ui::Component* Sender);
  void plot2Click(ui::Component* Sender);
  void retrace1Click(ui::Component* Sender);
  void recalculateonthisimage1Click(ui::Component* Sender);
  void profilestoimage1Click(ui::Component* Sender);
  void densityofplot1Click(ui::Component* Sender);
  void rescaleimage1Click(ui::Component* Sender);
  void rescaleImageIy1Click(ui::Component* Sender);
  void abelima1Click(ui::Component* Sender);
  void abelima21Click(ui::Component* Sender);
  void scaleimagewitharg1y1Click(ui::Component* Sender);
  void storeforsparse3D1Click(ui::Component* Sender);
  void trasformtosupport1Click(ui::Component* Sender);
  void trasormtosupport1Click(ui::Component* Sender);
  void trapetium1Click(ui::Component* Sender);
  void halfgaussian1Click(ui::Component* Sender);
  void uniform1Click(ui::Component* Sender);
  void multisqrt2Click(ui::Component* Sender);
  void sqrtpoly2Click(ui::Component* Sender);
  void DFassignsign1Click(ui::Component* Sender);
  void unwrap1Click(ui::Component* Sender);
  void met11Click(ui::Component* Sender);
  void method21Click(ui::Component* Sender);
  void method31Click(ui::Component* Sender);
  void MEM1Click(ui::Component* Sender);
  void prepare1Click(ui::Component* Sender);
  void prepare2Click(ui::Component* Sender);
  void gen11Click(ui::Component* Sender);
  void withfit1Click(ui::Component* Sender);
  void withbifit1Click(ui::Component* Sender);
  void nofit1Click(ui::Component* Sender);
  void VSO1Click(ui::Component* Sender);
  void profilemap1Click(ui::Component* Sender);
  void bgcalc1Click(ui::Component* Sender);
  void bgcalcmin1Click(ui::Component* Sender);
  void Assigndefoci1Click(ui::Component* Sender);
  void CALCInN1Click(ui::Component* Sender);
  void manualInN1Click(ui::Component* Sender);
  void limitfind1Click(ui::Component* Sender);
  void extractxy1Click(ui::Component* Sender);
  void arg1profile1Click(ui::Component* Sender);
  void arg12profile1Click(ui::Component* Sender);
  void doconv1Click(ui::Component* Sender);

  // ---- helpers shared by the command files ----
  // The shared profile list of the main window.
  proflist& shared_list();
  // Operand 1 or 2 as a profile of the shared list; null, after the message "guarda", when the
  // index names no profile or (need_points) the profile has no point.
  profili* operand(int which, bool need_points = true);
  // The operand as a fit takes it: refused (after a message naming the point) when a point is not
  // finite, or when its points all share one x.
  profili* fit_operand(int which);
  // operand(which, need_points) whose every point is finite; otherwise a message naming the first
  // point that is not and the command, and nullptr. For commands where one point reaches every
  // value of the result (transforms, integrals, inversions, normalisations, fits).
  profili* finite_operand(int which, const char* command, bool need_points = true);
  // The lines of elenco that are selected, as mark bytes over the shared list.
  std::vector<unsigned char> selection_marks();
  int selected_count();
  // The chart's markers (the points of its first series): x and y, in the order added.
  int marker_points(std::vector<double>& xs, std::vector<double>& ys);
  // Appends a result to the shared list; refreshes the list when asked.
  void append(const profili& result, bool refresh);
  // Shows a message with the caption "guarda".
  void warn(const char* text);
  // After a line was sampled anew on an image: false (with a message) when the whole line lay off
  // the image; true otherwise, with a message when `off` of its points lay beyond the image's edge
  // and the curve ends there.
  bool line_on_image(const char* command, const profili& result, int off);
  // Writes operand 1's or 2's name into its field and draws the operand, also when the name is
  // the one the field already shows.
  void show_operand_name(int which);

 private:
  void build_controls();
  void build_menus();
  void wire_chart();
  // Draws a profile of the shared list into series group 0 or 1 of this chart.
  void draw(int index, int group);
  void show_chart();
  // The list's focused line, -1 when there is none.
  int focused_line();
  void set_plot_style_of_arg1(int style);
  void set_line_width_of_arg1(int width);
  void add_moved_copy(bool in_place);
  void translate_to_mouse();
};

// The most recent workbench window.
extern Tprofchooser* profchooser;

// Hands a curve over to the workbench: opens it or brings it to the front, appends a copy to the
// shared profile list, makes it arg1 (its name written into searg1 draws it in red) and refreshes
// the list. Returns the curve's index in the shared list, or -1 when the list refused it (it said
// why) and nothing changed.
int hand_profile_to_workbench(const profili& curve);
