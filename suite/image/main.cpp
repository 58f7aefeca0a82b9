// SPDX-License-Identifier: GPL-3.0-or-later
// image (also image2, image3): the TEM image of an exit wave under the objective lens, from the
// answer file "ima.ans".
//   mode 0  coherent: |F-[Psi A exp(-i chi)]|^2 with Cs, defocus, two astigmatism pairs and an
//           aperture shift;
//   mode 1  partially coherent: an incoherent sum over a Gaussian defocus spread and a disc of
//           illumination tilts;
//   mode 2  the aperture, a defocus step, then the intensity.
// The result is a real T32 image on the wave's grid with words 11 (defocus), 16 (kV), 18 (Cs).
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "image/immagini.h"
#include "suite/common/answers.h"
#include "suite/common/tem_answers.h"
#include "suite/common/tem_engine.h"

namespace {

int body(int, char**) {
  const std::string name = "image";
  suite::answers a = suite::answers::from_stdin(name);
  const suite::ima_request r = suite::read_ima_request(a);

  immagini wave;
  if (!std::filesystem::is_regular_file(r.wave)) suite::fail(suite::bad_input, "wave " + r.wave + " missing");
  if (wave.read_t32(r.wave.c_str()) != 0) suite::fail(suite::bad_input, "wave " + r.wave + " unreadable");
  const float kev = wave.get_param(16);
  if (!(kev > 0)) suite::fail(suite::bad_input, r.wave + " has no beam energy (word 16)");
  if (!(wave.size_x > 0) || !(wave.size_y > 0)) suite::fail(suite::bad_input, r.wave + " has no extents");

  Param_cl P = suite::cleared_table();
  P.set(18, kev);
  P.set(8, static_cast<float>(r.Cs));
  P.set(39, static_cast<float>(r.C5));
  P.set(1, static_cast<float>(r.df));
  P.set(14, static_cast<float>(r.a2));
  P.set(15, static_cast<float>(r.p2));
  P.set(16, static_cast<float>(r.a3));
  P.set(17, static_cast<float>(r.p3));
  if (r.mode == 1 && !r.lens_given) std::printf("image: no Cs and defocus in the answers, Cs = 0 and defocus = 0 used\n");
  if (r.mode == 2) {
    // Only the aperture and the defocus step act.
    for (int s : {8, 39, 14, 15, 16, 17}) P.set(s, 0);
  }

  suite::tem_lens lens;
  lens.lens = lens_from_table(P);
  lens.aperture_mrad = r.aperture;
  lens.shx = r.shx;
  lens.shy = r.shy;
  suite::tem_coherence coherence;
  if (r.mode == 1) {
    coherence.spread = r.spread;
    coherence.illumination_mrad = r.illumination;
  }
  suite::tem_imager imager(wave.nx, wave.ny, wave.size_x, wave.size_y, kev, suite::thread_count(1));
  imager.load_real(wave);
  const std::vector<float> I = imager.image(lens, coherence);

  immagini out(wave.nx, wave.ny, 1);
  float lo = I.front(), hi = I.front();
  for (int i = 0; i < wave.nx; i++)
    for (int j = 0; j < wave.ny; j++) {
      const float v = I[static_cast<size_t>(i) * wave.ny + j];
      out.re[i][j] = v;
      lo = std::min(lo, v), hi = std::max(hi, v);
    }
  for (int w = 0; w < 64; w++) out.set_param(wave.get_param(w), w);
  out.set_size(wave.size_x, wave.size_y);
  out.set_param(hi, 1);
  out.set_param(hi, 2);
  out.set_param(lo, 3);
  out.set_param(lo, 4);
  out.set_param(static_cast<float>(r.df), 11);
  out.set_param(kev, 16);
  out.set_param(static_cast<float>(r.Cs), 18);
  out.set_name(r.output.c_str());
  suite::write_t32_result(out, r.output);
  std::printf("image: %s written (mode %d)\n", r.output.c_str(), r.mode);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = std::filesystem::path(argv[0]).filename().string();
  return suite::run_main(name, body, argc, argv);
}
