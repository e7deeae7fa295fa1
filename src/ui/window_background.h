#pragma once

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <vector>

class QWindow;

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
    // The type of an event sent to a window shown off the screen (Qt::WA_DontShowOnScreen)
    // just before it is put on the screen: its picture is made then, so that windows put on
    // the screen together are mapped in quick succession, not each after its picture.
    static QEvent::Type aheadEvent();

    void windowShown(QWidget &window);
    void pictureAhead(QWidget &window) { picture(window); }
    // After a paint of `widget`.
    void painted(QWidget &widget);

private:
    void picture(QWidget &window);

    std::vector<QPointer<QWidget>> m_waiting; // pictured, not yet painted
};

// Whether the window and every window around it (the window manager's frame) are mapped: a
// window is exposed to Qt once it is mapped, which may be before its frame is. True off X11.
bool OnTheScreen(const QWindow &window);

} // namespace lexarium::ui
