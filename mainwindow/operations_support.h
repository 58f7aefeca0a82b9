// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the Operations commands: the question dialog with two captioned fields, the
// operand check, and the message shown when the radix-2 transform meets another size.
#pragma once

#include <string>

#include "image/gestore.h"
#include "image/immagini.h"
#include "image/operand_check.h"
#include "platform/ui/command_guard.h"
#include "platform/ui/events.h"

class Param_cl;

// The probe of the table is a convergent beam that can be made (energy, extents, pixels, and a
// condenser aperture of 0 <= inner < outer with outer above 0); otherwise a message naming the
// command and the slot, and false.
bool convergent_probe_ready(const Param_cl& table, const char* command);

namespace operations {

// The two answers of a question dialog, read as numbers (a text that is not a number reads as 0).
struct answers {
  double a = 0, b = 0;
};

// Builds a new question dialog with the captions (and defaults, where given) of fields 1 and 2.
// A null default leaves the dialog's own; a null second caption hides field 2.
void prepare_question(const char* caption1, const char* default1, const char* caption2, const char* default2);
// Runs the prepared dialog; false when it was not closed with Ok.
bool run_question(answers& out);
bool ask(const char* caption1, const char* default1, const char* caption2, const char* default2, answers& out);

// True when arg1 (and arg2 when two_operands) name images; otherwise a message says what is missing.
bool operands_ready(const gestore& archive, bool two_operands);

bool is_complex_image(const immagini& image);

// A deep copy of an operand, so that operations that work in place never touch the archive.
inline immagini copy_of(const immagini& source) {
  immagini c;
  c.assign(source);
  return c;
}

// What a command gives back in x1's own space after working on its transform (a frequency filter,
// a deconvolution) is calibrated as x1: its extents, units and centre.
void keep_space_of(immagini& result, const immagini& x1);

// The result of transforming x1: reciprocal extents, units turned ("A" and "1/A" trade places),
// the centre at the middle of a transform or at (0, 0) of an image brought back to real space.
inline void as_transform_of(immagini& result, const immagini& x1) {
  result.set_fourier_calibration(x1.size_x, x1.size_y, x1.unit_x, x1.unit_y, true);
}

// Two operands of one size; otherwise a message naming both sizes, and false.
bool same_size_operands(const immagini& x1, const immagini& x2);
// Two operands of one size over one pixel grid (pixel sizes and units): commands that shift,
// differentiate or convolve measure lengths in pixels, so a second operand over other pixels is
// refused with a message naming both.
bool same_grid_operands(const immagini& x1, const immagini& x2);

// An image of a single pixel has no neighbours for a derivative, transform or filter: false after a
// message naming the command and the image.
bool has_neighbours(const immagini& image, const std::string& command);

// A menu event running `handler` of `owner` only when arg1 (if chosen) is more than a single pixel:
// derivatives, transforms, filters and unwrapping refuse it before they ask or compute anything.
template <class Owner>
ui::NotifyEvent with_neighbours(Owner* owner, gestore& archive, void (Owner::*handler)(ui::Component*)) {
  return [owner, &archive, handler](ui::Component* sender) {
    if (archive.has_arg(1) && !has_neighbours(archive.get_arg(1), ui::current_command())) return;
    (owner->*handler)(sender);
  };
}

// A transform failed (an empty image, or no memory for its buffers): say so. Returns false.
bool transform_failed(const immagini& image);

// The radix-2 transform refused the image's size: say so. Returns false for use in conditions.
bool own_transform_refused(const immagini& image);

// "wien + low pass": the transform of x1 weighted by P / (P + nu), P its power spectrum and nu
// the upper level of P, brought back to a real image in out. 0 done, -1 when a transform failed.
int wien_low_pass(const immagini& x1, immagini& out);

}  // namespace operations
