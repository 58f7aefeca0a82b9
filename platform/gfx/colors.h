// SPDX-License-Identifier: GPL-3.0-or-later
// Packed colours: red + 256 * green + 65536 * blue, and the named colours at their usual values.
#pragma once

namespace gfx {

using TColor = int;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clLtGray = 0xC0C0C0;
constexpr TColor clDkGray = 0x808080;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;
// Not a colour: "no colour" and "the default colour of whoever draws".
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

constexpr TColor RGB(int r, int g, int b) { return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16); }
constexpr int GetRValue(TColor c) { return c & 0xFF; }
constexpr int GetGValue(TColor c) { return (c >> 8) & 0xFF; }
constexpr int GetBValue(TColor c) { return (c >> 16) & 0xFF; }
// Grey level 0..255 in all three bytes.
constexpr TColor grey(int level) { return level * 0x010101; }

}  // namespace gfx

// The named colours are used throughout without the namespace prefix.
using gfx::TColor;
using gfx::clBlack;
using gfx::clMaroon;
using gfx::clGreen;
using gfx::clOlive;
using gfx::clNavy;
using gfx::clPurple;
using gfx::clTeal;
using gfx::clGray;
using gfx::clSilver;
using gfx::clRed;
using gfx::clLime;
using gfx::clYellow;
using gfx::clBlue;
using gfx::clFuchsia;
using gfx::clAqua;
using gfx::clWhite;
using gfx::clLtGray;
using gfx::clDkGray;
using gfx::clMoneyGreen;
using gfx::clSkyBlue;
using gfx::clCream;
using gfx::clMedGray;
using gfx::clNone;
using gfx::clDefault;
