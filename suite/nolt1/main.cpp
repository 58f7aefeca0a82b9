// SPDX-License-Identifier: GPL-3.0-or-later
// nolt1 and nolt2, the Bloch-wave tools. nolt1 reads the crystal answers ("input.inp"), expands
// the cell by its space group and writes "<crystal>.ug". nolt2 reads a run request: it solves the
// Bloch waves of a zone and writes "nolt2000.blo" and "<project>.lst"; with "/w" it also writes
// the wave at a depth, and with "/ws" it writes one Bloch wave of an earlier result, as EMS images.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>

#include "foundation/scattering.h"
#include "suite/common/answers.h"
#include "suite/common/tem_answers.h"
#include "suite/common/bloch_engine.h"
#include "suite/common/ems_writer.h"

namespace {

using namespace suite::bloch;

std::string read_file(const std::string& name) {
  std::string text;
  if (!suite::read_whole_file(name, text)) suite::fail(suite::bad_input, name + " not found");
  return text;
}

void need_scattering_table() {
  if (ReadfeTable() < 0) suite::fail(suite::bad_input, "fparams.dat not found");
}

int crystal_tool(int, char**) {
  suite::answers a = suite::answers::from_stdin("nolt1");
  const crystal_request r = read_crystal_request(a);
  need_scattering_table();
  const crystal cell = expand_cell(r.cell);
  suite::write_text_result(crystal_file_text(cell), r.name + ".ug");
  std::printf("nolt1: %s, space group %d, %zu atoms in the cell, %s.ug written\n", r.name.c_str(), cell.space_group,
              cell.atoms.size(), r.name.c_str());
  return 0;
}

int run_tool(int, char**) {
  // One thread unless MARVITEL_SUITE_THREADS asks for more, as every single-run tool of the suite.
  int threads = 1;
  threads = suite::thread_count(threads);
  set_eigensolver_threads(threads);
  suite::answers a = suite::answers::from_stdin("nolt2");
  const run_request r = read_run_request(a);
  if (r.kind == run_kind::bloch_wave) {
    if (r.nx == 0) return 0;  // no image asked for
    const std::string bytes = read_file(r.name + ".blo");
    solution s;
    std::string why;
    lattice L;
    if (!parse_result_file(bytes, s, why) || !header_lattice(bytes, L)) suite::fail(suite::bad_input, r.name + ".blo: " + why);
    if (r.wave > s.n) suite::fail(suite::bad_answer, "Bloch wave " + std::to_string(r.wave) + " beyond " + std::to_string(s.n));
    const size_t N = static_cast<size_t>(s.n);
    std::vector<std::complex<double>> c(s.vectors.begin() + static_cast<long>((r.wave - 1) * N),
                                        s.vectors.begin() + static_cast<long>(r.wave * N));
    placement p;
    if (!place_beams_on(L, s, c, r.nx, r.ny, r.field, p, why)) suite::fail(suite::unsupported, why);
    suite::ems_header h;
    h.title = "bloch wave " + std::to_string(r.wave);
    h.field_rows_nm = static_cast<float>(p.field_rows_nm);
    h.field_columns_nm = static_cast<float>(p.field_columns_nm);
    h.axis_angle = static_cast<float>(p.angle_deg);
    h.kv = static_cast<float>(s.kv);
    const std::string name = wave_file_name(r.file_index);
    suite::write_ems_result(name, r.nx, r.ny, p.grid, h);
    std::printf("nolt2: Bloch wave %d written to %s\n", r.wave, name.c_str());
    return 0;
  }
  std::string why;
  crystal cell;
  if (!parse_crystal_file(read_file(r.name + ".ug"), cell, why)) suite::fail(suite::bad_input, r.name + ".ug: " + why);
  need_scattering_table();
  cell.kv = r.kv;
  solution s;
  if (!solve(cell, r.zone, r.clc, r.beams, s)) suite::fail(suite::not_written, "the eigensolver failed");
  const lattice L = make_lattice(cell);
  write_result_file(s, L, "nolt2000.blo");
  suite::write_text_result(listing_text(s), r.project + ".lst");
  std::printf("nolt2: %d beams, zone %d %d %d, eigenvalues %.6f to %.6f eV\n", s.n, r.zone[0], r.zone[1], r.zone[2],
              s.eigenvalue.front(), s.eigenvalue.back());
  if (r.kind == run_kind::wave && r.nx > 0) {
    placement p;
    if (!place_beams_on(L, s, amplitudes_at(s, r.wave, r.depth_nm * 10), r.nx, r.ny, r.field, p, why))
      suite::fail(suite::unsupported, why);
    to_real_space(p.grid, r.nx, r.ny);
    suite::ems_header h;
    h.title = r.wave == 0 ? "total wave" : "bloch wave " + std::to_string(r.wave);
    h.field_rows_nm = static_cast<float>(p.field_rows_nm);
    h.field_columns_nm = static_cast<float>(p.field_columns_nm);
    h.axis_angle = static_cast<float>(p.angle_deg);
    h.kv = static_cast<float>(r.kv);
    h.thickness_nm = static_cast<float>(r.depth_nm);
    const std::string name = wave_file_name(r.wave);
    suite::write_ems_result(name, r.nx, r.ny, p.grid, h);
    std::printf("nolt2: wave at %g nm written to %s\n", r.depth_nm, name.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // OpenBLAS starts its threads when it is loaded, so their count must be in the environment
  // before that: set it and start again (same arguments, standard input not yet read).
  if (std::getenv("OPENBLAS_NUM_THREADS") == nullptr) {
    int threads = 1;
    threads = suite::thread_count(threads);
    setenv("OPENBLAS_NUM_THREADS", std::to_string(threads).c_str(), 1);
    execv("/proc/self/exe", argv);  // on failure the run goes on with the library's threads
  }
  const std::string name = std::filesystem::path(argv[0]).filename().string();
  return suite::run_main(name, name == "nolt2" ? run_tool : crystal_tool, argc, argv);
}
