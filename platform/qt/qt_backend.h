// SPDX-License-Identifier: GPL-3.0-or-later
// The on-screen backend: shows our forms and controls in Qt Widgets windows.
// Only install and a look-up for tests are public; nothing else of the program sees Qt.
#pragma once

class QWidget;
namespace ui { class Control; }

namespace qtbackend {

// Creates the Qt application object, puts LC_NUMERIC back to "C" and installs the on-screen
// backend and the system clipboard. Returns false (and changes nothing) when no display can be
// opened; then the caller stays headless. A later call puts the backend back in place.
bool install(int& argc, char** argv);

// The widget that shows the control (a form's window), creating the form's widgets when the form
// is visible; null when the control is not on screen. For tests and diagnostics.
QWidget* widget_of(ui::Control& control);

}  // namespace qtbackend
