// SPDX-License-Identifier: GPL-3.0-or-later
// Profile analysis: radial probe intensities, probe MTF and aberration-phase curves by discrete
// Hankel sums, theoretical focal series and their fits (round lens by Powell or simplex, astigmatic
// lens through two-dimensional probes), on one module state that lives for the whole run.
//
// Conventions of these routines: pi = 3.1415927, 2 pi = 6.2831854, and the project's relativistic
// wavelength of E in keV (`wavelength`; the commands check the table's energy through
// beam_wavelength before they start). The aberration phase is
// chi(k) = k^2 (0.5 Cs' lambda^3 k^2 - lambda df) pi with Cs' = Cs 1e7 (mm to A).
//
// Probe records are arrays of doubles: basic {Cs (mm), defocus (A), energy (keV), aperture (mrad)};
// extended: the four, then inner aperture (mrad) and defocus spread (A). Options: an int array;
// entry 0 = 1 drops the waves whose cos(chi) is negative, entry 2 = 1 takes the discrete correction.
// Fit vectors are 1-based (entry 0 unused). Focus fit: 1 Cs (mm), 2 defocus of the first image (A),
// 3 energy (keV), 4 aperture (mrad), 5 spatial frequency (1/A). Astigmatism fit: 1 first defocus (A),
// 2 two-fold astigmatism (A), 3 its angle (deg), 4 defocus spread (A), 5 three-fold astigmatism (A),
// 6 its angle, 7 coma (A), 8 its angle, 9 unused.
#pragma once

#include <complex>
#include <string>
#include <vector>

#include "image/immagini.h"
#include "profile/profili.h"
#include "profiletools/hankel.h"
#include "simulation/param_cl.h"

struct option_block;

// The radial Bessel table J0(2 pi r_j k_i) of the last grids summed over, so that sums that only
// change the phase (focal series, fits) do not evaluate the Bessel functions again.
struct bessel_grid_cache {
  std::vector<double> k, r;  // the grids the table was made for
  std::vector<double> j0;    // r.size() rows of k.size() values
  void clear() {
    k.clear();
    r.clear();
    j0.clear();
  }
};

struct profile_analysis_module {
  // Experimental focal series of the focus fit, and the two series of the astigmatism fit
  // (each normalised to its maximum when a fit starts).
  profili focus_series;
  profili astig_series1;
  profili astig_series2;
  // Scratch diffractogram and trial parameter table of the CTF refinement.
  immagini scratch_image;
  Param_cl scratch_params;
  const std::complex<double> i_unit{0.0, 1.0};
  hankel_work_arrays hankel;
  bessel_grid_cache bessel_cache;
  // Fit state: free-parameter flags (1-based, entries 1..10), values of the fixed parameters
  // (1-based, packed in order), and the merit functions' iteration counter.
  int free_flags[11] = {};
  double fixed_values[11] = {};
  int iteration = 0;
  // CTF refinement: normalisation flag, number of fitted parameters (1 or 3), trial counter.
  int ctf_normalise = 0;
  int ctf_parameter_count = 1;
  int ctf_trials = 0;
};

// The module state; it is made on first use (the main window's start allocates its work arrays).
profile_analysis_module& profile_analysis_state();

// The parameter table and option record the routines read and write: the main window's, or a
// table and record of their own when no main window exists (tools run alone, tests).
Param_cl& analysis_parameter_table();
const option_block& analysis_options();

// The relativistic wavelength (A) of E in keV, `wavelength` of slice_numerics.h.
double analysis_wavelength(double energy_kev);
// chi(k) = k^2 (0.5 Cs' lambda^3 k^2 - lambda df) pi, Cs in mm, k in 1/A, lambda and df in A.
double analysis_chi(double k, double cs_mm, double lambda, double df);

// ---- radial probe and aberration phase ----
double probe_radial_intensity(double r, const double* record);
double probe_radial_intensity_ext(double r, const double* record, const int* options);
// With the corrector rule: whole quarter turns of the corrector phase are taken off chi.
double probe_radial_intensity_corr(double r, double corrector_cs, const double* record, const int* options);
// Appends kcount points (k, chi) from the inner to the outer aperture; returns the point count.
int chi_curve(profili& profile, double corrector_cs, const double* record, const int* options);

// ---- MTF of the probe intensity ----
double mtf_value(double frequency, const double* record);
double mtf_value_ext(double frequency, const double* record, const int* options);
// Replace y of every point by the MTF at its x; return 0, or -1 for a sum beyond the work bound (after
// its message; mtf_old also for a zero aperture).
double mtf_curve(profili& profile, const double* record, const int* options);
double mtf_curve_corr(profili& profile, const double* record, const int* options, double corrector_cs);
double mtf_old(profili& profile, const double* record);

// ---- focal series and the round-lens focus fit ----
// The squared MTF at v[5] against defocus from v[2], on the defocus step and point count of e;
// named "theorical focal serie".
profili& theoretical_focal_series(profili& result, const double* v, const profili& e);
void fit_focus_powell(const profili& e, double* v);
// Always fits two values, defocus and aperture, from a fixed start simplex.
void fit_focus_simplex(const profili& e, double* v);
// Flags of the next fit: entries 0 .. count-1 become free-parameter flags 1 .. count.
void set_free_parameters(const int* flags, int count);
// Split v into free values (with their Powell direction lengths) and the module's fixed values,
// walking entries 1..5 (focus) or 1..9 (astigmatism) with the 1-based flags; return the free count.
int pack_focus_parameters(const double* v, const int* flags, double* free_values, double* lengths);
int pack_astig_parameters(const double* v, const int* flags, double* free_values, double* lengths);
// Rebuilds entries 1..count of the full vector from the free values and the module's fixed values.
void unpack_parameters(double* full, int count, const int* flags, const double* free_values);
// Merits of the focus fit (the option "pot_set" chooses: 0, 1, other).
double focus_chisq(double* free_values);
double focus_correlation_merit(double* free_values);
double focus_chisq_correlation(double* free_values);

// ---- two-dimensional probe and the astigmatism fit ----
// MTF of the probe intensity at frequency f (1/A), from a probe of the live table whose real-space
// extent (slots 52, 53) is set to 25 / f: the power spectrum at pixel (25, 0) over pixel (0, 0).
// zero_power_as_one takes a zero power at pixel (0, 0) (an empty probe) as 1.
double probe2d_mtf(float frequency, bool zero_power_as_one = false);
// For each point of e, at defocus v[1] + (x - x of e's first point): s1 gets probe2d_mtf with the
// angles of v, s2 the same with the angles turned by `turn` degrees, both from the overlap of the
// probe wave with itself shifted by the frequency (no probe is built per point). The live table
// keeps the values of the last point.
void astig_focal_series_pair(const double* v, const profili& e, profili& s1, profili& s2, float turn,
                             float frequency);
// Why the astigmatism fit cannot run on series e1 and e2 with free_count free parameters (0 when
// nothing is fitted) on a probe grid of grid_x x grid_y pixels and the live table's optics; empty
// when it can.
std::string astig_fit_refusal(const profili& e1, const profili& e2, int free_count, int grid_x, int grid_y);
// Fits v in place on the defoci both series hold (only with "pot_set" 0; otherwise v is rebuilt
// unchanged), printing one set of lines per Powell iteration. Returns 0, or -1 (with a console line
// saying why, v unchanged) for series or a table the fit cannot use.
int fit_focus_astig(const profili& e1, const profili& e2, double* v);
// Merit of the astigmatism fit at the free values (counted, not printed).
double astig_chisq(double* free_values);
