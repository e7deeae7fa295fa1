#pragma once

#include "window_background.h"

#include <QApplication>

namespace lexarium::ui {

class Dialogs;

// The application object. Handlers catch their own errors (Guarded, RunHandler); notify() is
// only the last guard, which logs an error that escaped one and goes on with the next event.
class Application final : public QApplication
{
    Q_OBJECT

public:
    Application(int &argc, char **argv, Dialogs &dialogs);
    bool notify(QObject *receiver, QEvent *event) override;
    Dialogs &dialogs() { return m_dialogs; }

private:
    Dialogs &m_dialogs;
    FirstPictures m_firstPictures;
};

} // namespace lexarium::ui
