// SPDX-License-Identifier: GPL-3.0-or-later
#include "simulation/sampling.h"

#include "image/immagini.h"
#include "simulation/param_cl.h"

void sampling_into_params(const immagini& image, Param_cl& table) {
  int rows = 0, columns = 0, type = 0;
  image.get_dims(rows, columns, type);
  double extent_x = 0, extent_y = 0;
  image.get_size(extent_x, extent_y);
  table.set(55, static_cast<float>(columns));
  table.set(54, static_cast<float>(rows));
  if (extent_x != 0) table.set(52, static_cast<float>(rows / extent_x));
  if (extent_y != 0) table.set(53, static_cast<float>(columns / extent_y));
}
