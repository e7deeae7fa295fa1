#pragma once

#include <QApplication>

namespace lexarium::ui {

class Dialogs;

// The application object. Every event reaches a handler through notify(), so this is the
// one place where an error that ends a handler is caught and shown in the error box;
// the program then goes on with the next event.
class Application final : public QApplication
{
    Q_OBJECT

public:
    Application(int &argc, char **argv, Dialogs &dialogs);
    bool notify(QObject *receiver, QEvent *event) override;
    Dialogs &dialogs() { return m_dialogs; }

private:
    Dialogs &m_dialogs;
};

} // namespace lexarium::ui
