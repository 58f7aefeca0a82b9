// SPDX-License-Identifier: GPL-3.0-or-later
// Shared steps of the TEM programs.
#include "suite/common/tem_run.h"

#include <algorithm>
#include <filesystem>

namespace suite {

void lens_of(const tem_lens_answers& l, double kev, tem_lens& lens, tem_coherence& coherence) {
  // Starting from the cleared table means any lens slot these answers do not set (coma, higher
  // orders, aperture shift) stays at its cleared value when lens_from_table reads it.
  Param_cl P = cleared_table();
  P.set(18, static_cast<float>(kev));
  P.set(8, static_cast<float>(l.Cs));
  P.set(39, static_cast<float>(l.C5));
  P.set(1, static_cast<float>(l.df));
  P.set(14, static_cast<float>(l.a2));
  P.set(15, static_cast<float>(l.p2));
  P.set(16, static_cast<float>(l.a3));
  P.set(17, static_cast<float>(l.p3));
  // Named aberrations go in after the scalar slots above, through cartesian_of; an empty list
  // leaves the table as set so far.
  if (!l.named.empty()) set_named_aberrations(P, l.named, cartesian_of);
  lens.lens = lens_from_table(P);
  lens.aperture_mrad = l.aperture;
  coherence.spread = l.spread;
  coherence.step = l.step;
  coherence.illumination_mrad = l.amax;
}

// The checks run in order (file present, T32 read, beam energy, extents), and the first that fails
// exits with bad_input.
void read_probe_wave(const std::string& name, immagini& probe) {
  if (!std::filesystem::is_regular_file(name)) fail(bad_input, "probe " + name + " missing");
  if (probe.read_t32(name.c_str()) != 0) fail(bad_input, "probe " + name + " unreadable");
  // Written as !(x > 0) so that NaN fails as well as zero or a negative energy.
  if (!(probe.get_param(16) > 0)) fail(bad_input, name + " has no beam energy (word 16)");
  if (!(probe.size_x > 0 && probe.size_y > 0)) fail(bad_input, name + " has no extents");
}

void embed_centred(const immagini& probe, int rows, int cols, immagini& out) {
  if (probe.nx > rows || probe.ny > cols)
    fail(bad_input, "probe of " + std::to_string(probe.nx) + " x " + std::to_string(probe.ny) + " is larger than the grid");
  // The new grid is complex (type 2) and is zeroed explicitly, so everything outside the probe's
  // window is zero.
  out = immagini(rows, cols, 2);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < cols; j++) out.re[i][j] = out.im[i][j] = 0.f;
  // A probe that is not type 2 or has no imaginary plane is embedded with a zero imaginary part.
  const bool complex = probe.type == 2 && probe.im != nullptr;
  // Centring offsets: with 256 rows and a 64-row probe, oi = 128 - 32 = 96, so the probe fills
  // rows 96 to 159 and its sample 32 lands on grid row 128.
  const int oi = rows / 2 - probe.nx / 2, oj = cols / 2 - probe.ny / 2;
  for (int i = 0; i < probe.nx; i++)
    for (int j = 0; j < probe.ny; j++) {
      out.re[oi + i][oj + j] = probe.re[i][j];
      out.im[oi + i][oj + j] = complex ? probe.im[i][j] : 0.f;
    }
}

void write_tem_result(immagini& image, const tem_header& h, const std::string& name) {
  // The extremes are seeded from the first sample, so no sentinel is needed. They are taken before
  // the header is cleared below.
  float hr = image.re[0][0], lr = hr, hi = 0, li = 0;
  const bool complex = image.type == 2 && image.im != nullptr;
  if (complex) hi = li = image.im[0][0];
  for (int i = 0; i < image.nx; i++)
    for (int j = 0; j < image.ny; j++) {
      hr = std::max(hr, image.re[i][j]), lr = std::min(lr, image.re[i][j]);
      if (complex) hi = std::max(hi, image.im[i][j]), li = std::min(li, image.im[i][j]);
    }
  // All 64 words are cleared first, so none of the image's earlier header survives; only the words
  // set below carry values.
  for (int w = 0; w < 64; w++) image.set_param(0.f, w);
  image.set_size(h.size_x, h.size_y);
  image.set_param(hr, 1);
  // For a real image, words 2 and 4 repeat the real maximum and minimum.
  image.set_param(complex ? hi : hr, 2);
  image.set_param(lr, 3);
  image.set_param(complex ? li : lr, 4);
  image.set_param(static_cast<float>(h.dz), 7);
  image.set_param(static_cast<float>(h.df), 11);
  image.set_param(static_cast<float>(h.kev), 16);
  image.set_param(static_cast<float>(h.Cs), 18);
  image.set_param(static_cast<float>(h.slices), 29);
  image.set_param(static_cast<float>(h.configurations), 33);
  image.set_name(name.c_str());
  write_t32_result(image, name);
}

std::vector<float> lens_image(const fftwf_complex* w, int rows, int cols, const tem_header& h, const tem_lens& lens,
                              const tem_coherence& coherence, int threads) {
  // A fresh imager, with its own FFTW plans, is made for each call. The wave goes in as reciprocal
  // with no transform, so w must already be in the kernel's normalisation, as tem_multislice::wave
  // gives it.
  tem_imager imager(rows, cols, h.size_x, h.size_y, h.kev, threads);
  imager.load_reciprocal(w);
  return imager.image(lens, coherence);
}

}  // namespace suite
