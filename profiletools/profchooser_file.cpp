// SPDX-License-Identifier: GPL-3.0-or-later
// File menu of the workbench: curves read from text tables and DM3 spectra into the shared
// profile list, and curves written back as "x y" text lines.
#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/file_patterns.h"
#include "foundation/text_lines.h"
#include "foundation/text_utils.h"
#include "image/gatan_cl.h"
#include "mainwindow/form1.h"
#include "profiletools/profchooser.h"
#include "profiletools/profchooser_questions.h"
#include "profiletools/profile_pairs.h"

ui::OpenDialog* TForm1::profile_open_dialog() {
  if (importprofile == nullptr) {
    importprofile = new ui::OpenDialog(this);
    importprofile->SetName("importprofile");
    importprofile->SetTitle("Open");
    importprofile->SetFilter("dat file|*.dat|txt file|*.txt|digital micrograph|*.dm3|all files|*.*");
  }
  return importprofile;
}

std::vector<ui::MenuRow> Tprofchooser::file_menu_rows() {
  auto h = [this](void (Tprofchooser::*handler)(ui::Component*)) { return ui::bind(this, handler); };
  return {
      {"importprofile1", "import profile", h(&Tprofchooser::importprofile1Click)},
      {"importserie1", "import serie", h(&Tprofchooser::importserie1Click)},
      {"importrowsasprofi1", "import rows as profi", h(&Tprofchooser::importrowsasprofi1Click)},
      {"importcolasprofi1", "import col as profi", h(&Tprofchooser::importcolasprofi1Click)},
      {"exportprofile1", "export profile", h(&Tprofchooser::exportprofile1Click)},
      {"exportBMP1", "export BMP", h(&Tprofchooser::exportBMP1Click)},
  };
}

namespace {

// The first file chosen in the main window's profile open dialog; empty when cancelled.
std::string choose_profile_file() {
  ui::OpenDialog* d = Form1->profile_open_dialog();
  if (!d->Execute()) return {};
  if (!d->Files().empty()) return d->Files().front();
  return d->FileName();
}

// Why a file gave no curve: the reader's own reason when it gave one, else the fallback.
std::string refusal(const std::string& fallback) {
  return profile_file_problem().empty() ? fallback : profile_file_problem();
}

std::string cannot_open(const std::string& path) { return "cannot open profile file " + path; }

// Numbers on the first line of the file that holds any, counted as blanks separate them.
int first_line_tokens(const std::string& path) {
  std::vector<std::string> lines;
  if (!read_text_lines(path, lines)) return 0;
  for (const std::string& line : lines)
    if (const size_t tokens = line_tokens(line).size(); tokens > 0) return static_cast<int>(tokens);
  return 0;
}

// The "dx=" fallback for a text file that is not a two-column table. False when cancelled; else p
// holds the points read, or is empty and reason says why when the reader gave a reason.
bool import_with_step(const std::string& path, profili& p, std::string& reason) {
  workbench_question q;
  q.row(1, "dx=", "0").check(0, "spc separator", 0).check(2, "tab separator", 0);
  if (!q.run()) return false;
  char separator = q.checked(0) ? ' ' : q.checked(2) ? '\t' : '\n';
  // With no box ticked a file of one number per line is one column, not numbers to pair up.
  if (separator == '\n' && first_line_tokens(path) == 1) separator = ' ';
  if (separator == '\n') {
    // The line end counts as a separator on every line, so the numbers pair up in reading order;
    // the curve keeps only the pairs read.
    profili read;
    const int pairs = read_number_pairs(path.c_str(), read);
    if (pairs > 0) {
      read.set_name(std::filesystem::path(path).filename().string().c_str());
      p = read;
    } else if (pairs == -1) {
      reason = cannot_open(path);
    } else if (pairs == -2) {
      reason = profile_file_problem();
    }
    return true;
  }
  const int r = p.import_ascii(path.c_str(), 2, separator);
  if (r >= 0) return true;
  if (r == profile_file_unreadable || r == profile_file_malformed) {
    p.clear();
    reason = r == profile_file_unreadable ? cannot_open(path) : profile_file_problem();
    return true;
  }
  // One column: x steps by dx, which must be a number other than 0.
  double dx = 0;
  if (!q.real(1, -DBL_MAX, DBL_MAX, dx)) return false;  // refused with its message: nothing is read
  if (dx == 0) {
    p.clear();
    reason = "dx=: \"" + q.text(1) + "\" is not a step for x (give a number other than 0): nothing was read";
    return true;
  }
  p.init_uniform(-r, dx, 0.0);
  const int one = p.import_ascii(path.c_str(), 1, separator);
  if (one >= 0) return true;
  p.clear();
  // Two columns need one separator on the first line and one column none: with more the file
  // is neither, and the reader itself says nothing.
  if (one == profile_file_unreadable)
    reason = cannot_open(path);
  else if (one == profile_file_malformed)
    reason = profile_file_problem();
  else
    reason = "profile file " + path + ": the first line holds more than one " + (separator == ' ' ? "blank" : "tab") +
             ", so it reads neither as one nor as two columns: nothing was read";
  return true;
}

// A file name made from a profile name: no folder part, no parent step and no control character,
// so that the file lands in the current folder; an empty result becomes "profile_<index>".
std::string safe_base_name(const char* name, int index) {
  std::string out;
  for (const char* c = name; *c; ++c) {
    const unsigned char u = static_cast<unsigned char>(*c);
    out += (u < 32 || u == 127 || *c == '/' || *c == '\\') ? '_' : *c;
  }
  for (size_t at = out.find(".."); at != std::string::npos; at = out.find("..")) out.replace(at, 2, "_");
  if (out.empty() || out == ".") out = "profile_" + std::to_string(index);
  return out;
}

}  // namespace

void Tprofchooser::importprofile1Click(ui::Component*) {
  const std::string path = choose_profile_file();
  if (path.empty()) return;
  profili p;
  // A refused file adds no curve and is reported with its reason.
  std::string reason;
  bool reported = false;
  const bool dm3 = ends_with_nocase(path, ".dm3");
  if (dm3) {
    gatan_cl* reader = new gatan_cl();
    // The reader reports its own failures.
    reported = reader->read_profile(path.c_str(), Form1->options().BITSH_dm3) != 0;
    if (!reported && reader->nx >= 1 && reader->ny >= 1) {
      // The region holds the one data row over every column: the spectrum itself.
      reader->set_roi({0, 0, reader->ny, 1});
      if (p.sum_along_y(*reader) != 0) {
        p.clear();
      } else {
        // The axis takes the file's calibration, value = (channel - origin) x scale: the reader keeps
        // the origin (in channels) as its centre's column, x.
        const double scale = reader->size_y / reader->ny, origin = reader->centre[0];
        double* x = p.x_data();
        for (int i = 0; i < p.get_len(); i++) x[i] = (i - origin) * scale;
      }
    }
    delete reader;
  } else if (const int r = p.import_column(path.c_str(), 2); r < 0) {
    p.clear();
    // A file the reader refused for a value it holds is not asked about.
    if (r == profile_file_malformed)
      reason = profile_file_problem();
    else if (!import_with_step(path, p, reason))
      return;
  }
  if (p.get_len() == 0) {
    if (!reported)
      warn((reason.empty() ? "profile file " + path + " holds no numbers that make a curve: nothing was added" : reason)
               .c_str());
    return;
  }
  shared_list().add(p);
  refresh_list();
}

void Tprofchooser::importserie1Click(ui::Component*) {
  const std::string path = choose_profile_file();
  if (path.empty()) return;
  proflist series;
  if (series.import_serie(path.c_str()) < 0) {
    warn(refusal("cannot read the profile table " + path).c_str());
    return;
  }
  shared_list().append_list(series);
  refresh_list();
}

void Tprofchooser::importrowsasprofi1Click(ui::Component*) {
  const std::string path = choose_profile_file();
  if (path.empty()) return;
  profili p;
  const int r = p.import_row(path.c_str());
  if (r <= 0) {
    warn((r == profile_file_unreadable ? cannot_open(path)
                                        : refusal("profile file " + path + ": its first line holds no numbers: nothing was added"))
             .c_str());
    return;
  }
  shared_list().add(p);
  refresh_list();
}

void Tprofchooser::importcolasprofi1Click(ui::Component*) {
  const std::string path = choose_profile_file();
  if (path.empty()) return;
  // Column 1 is x; every further column of the first data line is a curve. All are read before
  // any is added: a file that cannot be read, holds one column or has a row without a value adds
  // nothing and says why.
  proflist columns;
  int nc = 0;
  for (int ii = 2; nc == 0 || ii <= nc; ++ii) {
    profili p;
    const int r = p.import_column(path.c_str(), ii);
    std::printf("loading ii=%d nc=%d\n", ii + 1, r);
    if (r < ii) {
      std::string why;
      if (r == -20)
        why = cannot_open(path);
      else if (r == profile_file_malformed)
        why = profile_file_problem();
      else if (ii == 2 && first_line_tokens(path) == 1)
        why = "profile file " + path + " has one column: \"import col as profi\" needs x and at least one y column";
      else if (ii == 2)
        why = "profile file " + path + " holds no data lines";
      else
        why = "profile file " + path + ": column " + std::to_string(ii) + " cannot be read";
      warn((why + ": nothing was added").c_str());
      return;
    }
    nc = r;
    columns.add(p);
  }
  shared_list().append_list(columns);
  if (arg1 == -1) arg1 = 1;
  replot();
  refresh_list();
}

void Tprofchooser::exportprofile1Click(ui::Component*) {
  if (selected_count() == 0) {
    warn(
        "export profile: select a curve in the list first (one curve is saved under the name you give, "
        "several each to a file of its own name in the current folder)");
    return;
  }
  if (selected_count() == 1) {
    // The one selected line is written (not arg1, which may name another curve).
    const std::vector<unsigned char> marks = selection_marks();
    const auto line = std::find(marks.begin(), marks.end(), 1);
    const int index = static_cast<int>(line - marks.begin());
    if (line == marks.end() || index >= shared_list().get_count()) return;
    profili* p = &shared_list().get_item(index);
    exportprofi->SetTitle("Save");
    exportprofi->SetDefaultExt(".dat");
    exportprofi->SetFilter("ascii dat file|*.dat|ascii txt file|*.txt|all file|*.*");
    if (!exportprofi->Execute()) return;
    const std::string path = exportprofi->FileName();
    std::FILE* probe = std::fopen(path.c_str(), "w");
    if (probe == nullptr) {
      warn(("cannot write the profile file " + path).c_str());
      return;
    }
    std::fclose(probe);
    p->save_as(path.c_str());
    return;
  }
  proflist marked;
  std::vector<unsigned char> marks = selection_marks();
  marked.add_marked(shared_list(), marks.data());
  // Each curve to a file of its own: a name another curve of this export took, or a file already
  // in the folder (the table the curves came from, say), is not overwritten; the curve goes to
  // the name with the next free number (tab4_1.dat) and the message lists the names used.
  std::string failed, renamed;
  std::vector<std::string> taken;
  for (int i = 0; i < marked.get_count(); ++i) {
    const std::string name = safe_base_name(marked.get_item(i).name_text(), i);
    const std::filesystem::path folder = std::filesystem::current_path();
    std::string chosen = name;
    const std::filesystem::path as_path(name);
    const std::string stem = as_path.stem().string(), extension = as_path.extension().string();
    std::error_code error;
    for (int k = 1; std::find(taken.begin(), taken.end(), chosen) != taken.end() ||
                    std::filesystem::exists(folder / chosen, error);
         ++k)
      chosen = stem + "_" + std::to_string(k) + extension;
    taken.push_back(chosen);
    const std::filesystem::path target = folder / chosen;
    std::FILE* probe = std::fopen(target.string().c_str(), "w");
    if (probe == nullptr) {
      failed += " " + chosen;
      continue;
    }
    std::fclose(probe);
    marked.get_item(i).save_as(target.string().c_str());
    if (chosen != name) renamed += " " + chosen + " (" + name + ")";
  }
  if (!failed.empty()) warn(("cannot write the profile files:" + failed).c_str());
  if (!renamed.empty())
    warn(("files of these names were there already or taken by another curve; the curves were saved as:" + renamed)
             .c_str());
}

void Tprofchooser::exportBMP1Click(ui::Component*) {}
