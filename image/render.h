// SPDX-License-Identifier: GPL-3.0-or-later
// Rendering settings and colour helpers: the false-colour table, the ten palettes, phase hues, grey levels.
#pragma once

#include "platform/gfx/colors.h"

class immagini;
namespace gfx {
class Bitmap;
}
namespace ui {
class Image;
}

// Fills the false-colour table with palette 0..9; variant 1 and any other value pick the two orders
// of the palettes that have them. Other palettes leave the table as it was.
void build_colour_map(int variant, int palette);
// Entry `level` (0..255) of the false-colour table, packed.
TColor colour_of_level(int level);
// Component k (0 red, 1 green, 2 blue) of the false-colour table at `level`.
int colour_table_entry(int level, int k);
// The level in all three bytes.
inline TColor grey_rgb(int level) { return level * 65793; }
// Grey level packed when the image shows no false colour, else component k of the table.
int colour_component(const immagini& image, int level, int k);

// Phase colourings of a level L (0..255) and a phase p (radians).
TColor hue_edgy(int level, float phase);
TColor hue_smooth(int level, float phase, int scheme);
// a - b floor(a / b): a remainder with the sign of b.
float mod_floor(float a, float b);

// 0 edgy hue wheel; 1 smooth; 2, 3, 4 smooth turned by a quarter, half, three quarters of a turn.
void set_phase_colour_scheme(int scheme);
int get_phase_colour_scheme();
// 1: false-colour pixels of modulus exactly 0 are white.
void set_mask_white(int flag);
int get_mask_white();

// The bitmap a view control shows, made (or enlarged) to the control's size when needed.
gfx::Bitmap& view_picture(ui::Image* view);
// Tells the view control that its picture changed.
void view_picture_changed(ui::Image* view);

// Draws image into view as image.render(view, width, height) would, right after a rendering of the
// unchanged image into another view: the picture that rendering made is written to the file again
// and drawn, rather than made anew, once. Any other case is rendered in full.
int render_again(immagini& image, ui::Image* view, int width, int height);

// Frees the grey picture that renderings keep for the next one (a large image leaving the archive
// takes it along); the next rendering makes it anew.
void release_render_picture();

// The intermediate grey picture of the last rendering (levels of the image in its display window,
// with the black band of 1 to 4 pixels right and below; all 0 after a colour rendering), as a
// bitmap; false when no rendering has left one. Renderings keep it in memory only: written to the
// working folder it would be a file of the picture's size, 16 MiB for a 4096 x 4096 image.
bool last_grey_picture(gfx::Bitmap& out);
