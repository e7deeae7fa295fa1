#pragma once

class QWidget;

namespace lexarium::ui {

// On X11 a window is on the screen from the moment it is mapped, and until its first paint
// arrives it shows black: Qt gives it no background of its own, so that a resize does not
// flicker. With the palette's window colour as its X background, the server fills it with
// that colour from the start instead. Elsewhere nothing is done.
void FillBeforeFirstPaint(QWidget &window);

} // namespace lexarium::ui
