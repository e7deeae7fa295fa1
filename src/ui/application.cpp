#include "application.h"

#include "dialogs.h"

#include "data/error.h"

namespace lexarium::ui {

Application::Application(int &argc, char **argv, Dialogs &dialogs) : QApplication(argc, argv), m_dialogs(dialogs)
{
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const data::Error &error) {
        m_dialogs.ShowErrorBox(error.message());
        return true;
    } catch (const std::exception &error) {
        // Out of memory and the like: the handler ends as with any error; the program goes on.
        m_dialogs.ShowErrorBox(error.what());
        return true;
    }
}

} // namespace lexarium::ui
