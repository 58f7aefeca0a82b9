// SPDX-License-Identifier: GPL-3.0-or-later
// multislice: the TEM exit wave of a stack of ready slice potentials ("tem_ms", multislice form).
// "N(ab)" stacks N slices cycling through the listed potentials. The incident wave is a unit
// plane wave or the probe file embedded centred (its pixel must be the potentials'); the
// propagator takes the specimen plus the beam tilt. With the lens block the image is written
// (partially coherent, as the image program's mode 1), else the exit wave.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "simulation/potenziale.h"
#include "suite/common/answers.h"
#include "suite/common/stem_answers.h"
#include "suite/common/tem_run.h"

namespace {

int body(int, char**) {
  suite::answers a = suite::answers::from_stdin("multislice");
  const suite::multislice_request r = suite::read_multislice_request(a);
  const int L = static_cast<int>(r.entries.size());
  // slices holds one index into the entries for each slice in the stack; run steps through the
  // transmissions in that order.
  const std::vector<int> slices = suite::expand_sequence(r.sequence, L);

  std::vector<std::unique_ptr<potenziale>> pots;
  for (const std::string& entry : r.entries) {
    auto pot = std::make_unique<potenziale>();
    if (!std::filesystem::is_regular_file(entry)) suite::fail(suite::bad_input, "potential " + entry + " missing");
    if (pot->read_t32(entry.c_str()) != 0) suite::fail(suite::bad_input, "potential " + entry + " unreadable");
    // On the first pass `first` is the potential just read, so the comparisons below pass
    // trivially for it.
    const potenziale& first = pots.empty() ? *pot : *pots.front();
    if (pot->type == 2 && pot->im != nullptr) suite::fail(suite::bad_input, entry + " is not a real potential");
    // Pixel sizes (words 14, 15) may differ only by a relative 1e-6; thickness (word 7) must match
    // exactly.
    if (pot->nx != first.nx || pot->ny != first.ny ||
        std::fabs(pot->get_param(14) - first.get_param(14)) > 1e-6f * std::fabs(first.get_param(14)) ||
        std::fabs(pot->get_param(15) - first.get_param(15)) > 1e-6f * std::fabs(first.get_param(15)) ||
        pot->get_param(7) != first.get_param(7))
      suite::fail(suite::bad_input, entry + " differs in size, pixel or thickness from " + r.entries.front());
    pots.push_back(std::move(pot));
  }
  const potenziale& first = *pots.front();
  if (!suite::power_of_two(first.nx) || !suite::power_of_two(first.ny))
    suite::fail(suite::unsupported, "potential grid is not a power of two");
  const double px = first.get_param(14), py = first.get_param(15), dz = first.get_param(7);
  // The first potential's pixel and thickness are checked only after the loop; !(x > 0) also
  // rejects NaN.
  if (!(px > 0 && py > 0 && dz > 0)) suite::fail(suite::bad_input, r.entries.front() + " has no pixel size or thickness");

  immagini probe_wave;
  double kev = r.E;
  if (r.probe_file) {
    suite::read_probe_wave(r.probe, probe_wave);
    // A probe's own beam energy replaces the energy given in the answers.
    kev = probe_wave.get_param(16);
    const double qx = probe_wave.size_x / probe_wave.nx, qy = probe_wave.size_y / probe_wave.ny;
    // The relative 1e-3 tolerance means that for px = 0.1 the probe pitch must lie within 0.0999
    // to 0.1001 angstrom.
    if (std::fabs(qx - px) > 1e-3 * px || std::fabs(qy - py) > 1e-3 * py)
      suite::fail(suite::bad_input, "the pixel of " + r.probe + " differs from the potentials'");
  }

  suite::tem_header h;
  h.dz = dz;
  h.kev = kev;
  h.slices = static_cast<int>(slices.size());
  // Extents are samples times pixel, for example 512 x 0.1 = 51.2 angstrom.
  h.size_x = first.nx * px;
  h.size_y = first.ny * py;
  Param_cl P = suite::cleared_table();
  P.set(18, static_cast<float>(kev));
  P.set(54, static_cast<float>(first.nx));
  P.set(55, static_cast<float>(first.ny));
  P.set(52, static_cast<float>(h.size_x));
  P.set(53, static_cast<float>(h.size_y));
  P.set(12, static_cast<float>(r.tx));
  P.set(13, static_cast<float>(r.ty));
  // The propagator tilt (slots 30, 31) is the specimen tilt plus the beam tilt, while slots 12 and
  // 13 take the specimen tilt alone.
  P.set(30, static_cast<float>(r.tx + r.btx));
  P.set(31, static_cast<float>(r.ty + r.bty));

  const int rows = first.nx, cols = first.ny;
  const std::vector<multislice::grid> t = suite::transmission_grids(P, pots);
  // transmission_grids leaves the potentials as they are, so they are released here once their
  // grids exist.
  pots.clear();
  suite::tem_multislice ms(P, dz);
  // embed_centred exits if the probe is larger than the grid; its pitch was matched to the
  // potentials above.
  if (r.probe_file) {
    immagini embedded;
    suite::embed_centred(probe_wave, rows, cols, embedded);
    ms.load_real(embedded);
  } else {
    ms.plane_wave();
  }
  ms.run(t, slices);

  if (r.lens) {
    suite::tem_lens lens;
    suite::tem_coherence coherence;
    suite::lens_of(r.l, kev, lens, coherence);
    // Defocus and Cs enter the header only in this branch, so an exit-wave file keeps words 11 and
    // 18 at zero.
    h.df = r.l.df;
    h.Cs = r.l.Cs;
    // The image is read from the stepper's wave in reciprocal form; the intensity is row-major,
    // row i at i * ny.
    const std::vector<float> I = suite::lens_image(ms.wave(), ms.rows(), ms.cols(), h, lens, coherence, suite::thread_count(1));
    immagini out(ms.rows(), ms.cols(), 1);
    for (int i = 0; i < out.nx; i++)
      for (int j = 0; j < out.ny; j++) out.re[i][j] = I[static_cast<size_t>(i) * out.ny + j];
    suite::write_tem_result(out, h, r.output);
  } else {
    immagini out(ms.rows(), ms.cols(), 2);
    // keep_wave is left at its default of true, so the run's wave is copied out rather than
    // transformed in place.
    ms.real_wave(out);
    suite::write_tem_result(out, h, r.output);
  }
  std::printf("multislice: %s written (%d slices)\n", r.output.c_str(), h.slices);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = std::filesystem::path(argv[0]).filename().string();
  return suite::run_main(name, body, argc, argv);
}
