#include "dialogs.h"

#include "browser/text_bridge.h"
#include "data/error.h"

#include <QMessageBox>

namespace lexarium::ui {

QString ApplicationTitle() { return QStringLiteral("Лексарий"); }

void QtDialogs::ShowMessageBox(std::string_view text)
{
    QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), browser::ToQString(text), QMessageBox::Ok);
    box.exec();
}

void QtDialogs::ShowErrorBox(std::string_view message)
{
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(),
                    browser::ToQString(data::ErrorBoxText(message)), QMessageBox::Ok);
    box.exec();
}

} // namespace lexarium::ui
