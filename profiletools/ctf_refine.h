// SPDX-License-Identifier: GPL-3.0-or-later
// Refinement and trial of the contrast transfer function against a measured diffractogram. The
// prepared diffractogram and the trial parameter table live in the profile-analysis module state
// between calls; both routines put the diffractogram's sampling into the main parameter table.
#pragma once

#include "image/immagini.h"
#include "profile/profili.h"

// Fits the defocus (slot 1) and, when mode is 1, the two-fold astigmatism and its angle (slots 14,
// 15) to the diffractogram by Powell's method, starting from the main table's values. normalise
// sets whether the merit is divided by the power of the model. Returns 0, or -1 with the table
// unchanged when the merit is the same for every defocus of the scan (a diffractogram without
// rings, as of a flat image): there is nothing to fit; -2 with the table unchanged when the
// diffractogram's axes are not spatial frequencies (1/A, 1/nm, 1/um, or "A" as it stands).
int refine_ctf(const immagini& image, int normalise, int mode);

// Merit of one trial, v[1] defocus (A), v[2], v[3] astigmatism and angle with three parameters:
// minus the overlap of the prepared diffractogram with the squared model CTF (without the lowest
// frequencies), divided by the model's power when normalising; 1.0 for a defocus beyond 10000 A.
double ctf_merit(double* v);

// Merit against defocus from range[0] to range[1], both ends included, in steps of range[2], for the
// image's diffractogram; the curve is appended to the main window's profile list (when there is
// one) and returned. A step that is not above 0 gives an empty curve; a diffractogram whose axes
// are not spatial frequencies gives an empty curve and leaves the table alone. The main table takes the
// diffractogram's sampling (slots 52 to 55) and keeps its defocus.
profili try_ctf(const immagini& image, int unused, const float range[3]);
