// SPDX-License-Identifier: GPL-3.0-or-later
// Steps on the sample editor (Sample > simple_gen) that several tests share.
#pragma once

#include "sample/windows/sampleedit.h"

namespace sample_editor_steps {

// Thickness and lattice constant as typed, zinc blende [110], one "Ga As Ga As" cell row, and the
// substitution table opened on row 1 (Partial occupation).
inline void gaas_row_with_rules(Tsampleedit1& e, const char* thickness, const char* a) {
  e.samp_th->SetText(thickness);
  e.para_a->SetText(a);
  e.cristaltype->SetItemIndex(1);
  e.cristaltype->SetItemIndex(0);
  e.sameditor->SetRowDelimited(1, "Ga As Ga As");
  e.count_cell_rows();
  e.sameditor->SetRow(1);
  e.sameditor->SetCol(0);
  e.partialoccupation1Click(nullptr);
}

}  // namespace sample_editor_steps
