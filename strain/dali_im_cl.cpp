// SPDX-License-Identifier: GPL-3.0-or-later
// Image made from a point list: construction and release.
#include "strain/dali_im_cl.h"

dali_im_cl::dali_im_cl() = default;
dali_im_cl::~dali_im_cl() = default;
