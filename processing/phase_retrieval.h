// SPDX-License-Identifier: GPL-3.0-or-later
// Phase retrieval by error reduction (Gerchberg-Saxton) between an object plane of known amplitude
// and its transform plane of known field.
#pragma once

#include <functional>

class immagini;

// phi: the start phase on entry (a real image of U's size), the retrieved phase on return. U: the
// amplitude of the object plane (real plane). V: the field the transform plane is held to (its
// real and imaginary planes). One iteration: Z = transform of U exp(i phi) with positive exponent,
// Y = V exp(i arg Z), phi = arg of the transform of Y with negative exponent; a zero field has
// phase 0. after_each(k) runs after iteration k. Returns 0, or -1 (message shown, phi unchanged)
// when the sizes differ or no transform can be planned.
int gerchberg_saxton(immagini& phi, const immagini& U, const immagini& V, int iterations,
                     const std::function<void(int)>& after_each = {});
