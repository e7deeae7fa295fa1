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
        if (event->type() == QEvent::WinIdChange && receiver->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(receiver);
            if (widget->isWindow())
                FillBeforeFirstPaint(*widget);
        }
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        qCritical("lexarium: an error escaped its handler: %s", error.what());
        return true;
    }
}

} // namespace lexarium::ui
