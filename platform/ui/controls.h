// SPDX-License-Identifier: GPL-3.0-or-later
// Every form-library header at once, for window code.
#pragma once

#include "platform/ui/application.h"
#include "platform/ui/bars.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/edits.h"
#include "platform/ui/form.h"
#include "platform/ui/graphic_controls.h"
#include "platform/ui/grids.h"
#include "platform/ui/lists.h"
#include "platform/ui/menus.h"
#include "platform/ui/ranges.h"
