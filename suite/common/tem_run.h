// SPDX-License-Identifier: GPL-3.0-or-later
// The steps the TEM programs share: the lens of a "tem_ms" lens block, reading an incident probe,
// and writing the exit wave or the image with its header words.
#pragma once

#include <string>
#include <vector>

#include "image/immagini.h"
#include "suite/common/tem_answers.h"
#include "suite/common/tem_engine.h"

namespace suite {

// Lens and coherence of a "tem_ms" lens block (the named form through the Cartesian coefficients).
void lens_of(const tem_lens_answers& l, double kev, tem_lens& lens, tem_coherence& coherence);

// Reads a real-space probe wave; exit 2 when it is missing or unreadable or has no beam energy.
void read_probe_wave(const std::string& name, immagini& probe);

// Embeds a probe centred into a grid of rows x cols (the probe's sample pitch must be the grid's);
// exit 2 when it is larger than the grid.
void embed_centred(const immagini& probe, int rows, int cols, immagini& out);

struct tem_header {
  double dz = 0, df = 0, kev = 0, Cs = 0;
  int slices = 0, configurations = 1;
  double size_x = 0, size_y = 0;
};

// Writes a complex wave or a real image with the header words 7, 11, 16, 18, 29, 33 and extents.
void write_tem_result(immagini& image, const tem_header& h, const std::string& name);

// Image of the stepper's final wave under the lens (summed over nothing else).
std::vector<float> lens_image(const fftwf_complex* w, int rows, int cols, const tem_header& h, const tem_lens& lens,
                              const tem_coherence& coherence, int threads);

}  // namespace suite
