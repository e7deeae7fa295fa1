#include "application.h"

#include "dialogs.h"
#include "window_background.h"

#include "data/error.h"

#include <QWidget>

namespace lexarium::ui {

Application::Application(int &argc, char **argv, Dialogs &dialogs) : QApplication(argc, argv), m_dialogs(dialogs) {}

bool Application::notify(QObject *receiver, QEvent *event)
{
    // Every handler catches its errors at its own edge (Guarded, RunHandler); what still
    // arrives here has crossed Qt's code, which is undefined behaviour, and is a fault to mend.
    try {
        if (!receiver->isWidgetType())
            return QApplication::notify(receiver, event);
        auto *widget = static_cast<QWidget *>(receiver);
        switch (event->type()) {
        case QEvent::WinIdChange:
            if (widget->isWindow())
                FillBeforeFirstPaint(*widget);
            break;
        case QEvent::Paint: {
            const bool handled = QApplication::notify(receiver, event);
            m_firstPictures.painted(*widget);
            return handled;
        }
        case QEvent::Show: {
            // Qt maps a window right after its show event: its picture goes up before.
            const bool handled = QApplication::notify(receiver, event);
            const Qt::WindowType type = widget->windowType();
            if (widget->isWindow() && !event->spontaneous() && type != Qt::Popup && type != Qt::ToolTip)
                m_firstPictures.windowShown(*widget);
            return handled;
        }
        default:
            if (event->type() == FirstPictures::aheadEvent() && widget->isWindow()) {
                m_firstPictures.pictureAhead(*widget);
                return true;
            }
            break;
        }
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        qCritical("lexarium: an error escaped its handler: %s", error.what());
        return true;
    }
}

} // namespace lexarium::ui
