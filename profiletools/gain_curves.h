// SPDX-License-Identifier: GPL-3.0-or-later
// Gain curves of a counting detector: the output expected for a Poisson number of electrons read
// as b + g n counts below saturation and as the saturation value above it, against the mean dose.
#pragma once

class immagini;
class profili;

// The model from the image: mean and noise of its ROI, background, and dwell time (header value
// 30) give the gain and background per electron. A region without noise (sigma 0) or an image
// without dwell time has no model: a message, and an empty curve.
profili& gain_curve(profili& result, immagini& image);

// The model for gain g, background b, dwell factor D, the count n_end that saturates (255), the
// first count n_start (truncated) and the largest mean m_max; points (m g D, output D), "gain cal".
profili& gain_curve_model(profili& result, float g, float b, float D, float n_end, float n_start, float m_max);

// The model for an offset b, gain g and saturation value s, against (b + g m) / s; "gain cal".
profili& gain_curve_prompted(profili& result, float b, float g, float s);
