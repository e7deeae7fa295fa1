#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

namespace lexarium::ui {

// On X11 a window is on the screen from the moment it is mapped, and until its first paint
// arrives it shows black: Qt gives it no background of its own, so that a resize does not
// flicker. With the palette's window colour as its X background, the server fills it with
// that colour from the start instead. Elsewhere nothing is done.
void FillBeforeFirstPaint(QWidget &window);

// The same with the window's own picture: when a window is about to be mapped for the first
// time (its show event), windowShown makes its X background a picture of the window as it is
// about to paint itself, so that it is on the screen whole from the first moment rather than
// an empty frame filled in piece by piece. The first paint that follows in that window puts
// the window colour back: a later resize is filled with colour, not with tiles of an old
// picture. Until then, each paint looks the window up among the few that wait.
class FirstPictures final
{
public:
    void windowShown(QWidget &window);
    // After a paint of `widget`.
    void painted(QWidget &widget);

private:
    std::vector<QPointer<QWidget>> m_waiting; // pictured, not yet painted
};

} // namespace lexarium::ui
