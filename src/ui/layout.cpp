/*
 * Computes the windows' places from the screen and applies them with the frame counted in.
 * SetOuterGeometry applies a place at once; if the frame has no size yet, it leaves a
 * FramePlacement on the window, which applies the place again when an event finds the frame known.
 * CancelOuterGeometry finds such a waiting object by its name and removes it.
 */
#include "layout.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace lexarium::ui {

ScreenMetrics ScreenMetrics::primary()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return {screen->geometry().width(), screen->availableGeometry().size()};
}

QRect ScreenLayout::mainWindow(const ScreenMetrics &screen) { return {0, 0, screen.fullWidth, MainHeight}; }

QRect ScreenLayout::dictWindow() { return {0, MainHeight, ColumnWidth, DictHeight}; }

QRect ScreenLayout::rubWindow(const ScreenMetrics &screen)
{
    const int top = MainHeight + DictHeight;
    return {0, top, ColumnWidth, screen.workArea.height() - top};
}

QRect ScreenLayout::navigatorWindow(const ScreenMetrics &screen)
{
    // On a work area of 1920 by 1040 this gives 1680 by 893, starting at (240, 147).
    return {ColumnWidth, MainHeight, screen.workArea.width() - ColumnWidth, screen.workArea.height() - MainHeight};
}

namespace {

void applyOuterGeometry(QWidget *window, const QRect &outer, FixedSize fixed)
{
    const QSize frame = window->frameGeometry().size() - window->geometry().size();
    const QSize inner = outer.size() - frame;
    // Limits left by an earlier fixed size would clamp the resize below, so they are lifted first.
    // An outer 240 by 150 with a frame of 8 by 30 leaves 232 by 120 inside.
    window->setMinimumSize(0, 0);
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    window->move(outer.topLeft());
    window->resize(inner);
    if (fixed == FixedSize::Both)
        window->setFixedSize(inner);
    else if (fixed == FixedSize::Height)
        window->setFixedHeight(inner.height());
}

QString placementName() { return QStringLiteral("lexarium-frame-placement"); }

// Applies the place once more when the window manager has told the frame's size.
class FramePlacement final : public QObject
{
public:
    FramePlacement(QWidget *window, const QRect &outer, FixedSize fixed)
        : QObject(window), m_window(window), m_outer(outer), m_fixed(fixed)
    {
        setObjectName(placementName());
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            const QSize frame = m_window->frameGeometry().size() - m_window->geometry().size();
            if (!frame.isEmpty()) {
                // The filter goes first: moving and resizing the window sends the very events it
                // waits for, and it would be entered again. deleteLater() is used because the
                // object is still running its own handler.
                m_window->removeEventFilter(this);
                applyOuterGeometry(m_window, m_outer, m_fixed);
                deleteLater();
            }
        }
        return false;
    }

private:
    QWidget *m_window;
    QRect m_outer;
    FixedSize m_fixed;
};

} // namespace

QFont SmallerFont(const QFont &font)
{
    QFont small = font;
    small.setPointSizeF(font.pointSizeF() * 0.9);
    return small;
}

void CancelOuterGeometry(QWidget *window)
{
    for (QObject *pending : window->findChildren<QObject *>(placementName(), Qt::FindDirectChildrenOnly)) {
        window->removeEventFilter(pending);
        delete pending;
    }
}

void SetOuterGeometry(QWidget *window, const QRect &outer, FixedSize fixed)
{
    applyOuterGeometry(window, outer, fixed);
    if ((window->frameGeometry().size() - window->geometry().size()).isEmpty())
        new FramePlacement(window, outer, fixed);
}

} // namespace lexarium::ui
