#include "dialogs.h"

#include "browser/text_bridge.h"
#include "data/error.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace lexarium::ui {

QString ApplicationTitle() { return QStringLiteral("Лексарий"); }

void QtDialogs::ShowMessageBox(std::string_view text)
{
    QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), browser::ToQString(text), QMessageBox::Ok);
    box.exec();
}

void QtDialogs::ShowErrorBox(std::string_view message)
{
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), browser::ToQString(data::ErrorBoxText(message)),
                    QMessageBox::Ok);
    box.exec();
}

bool QtDialogs::OfferLibraryChooser(const QString &text)
{
    QMessageBox box(QMessageBox::Information, ApplicationTitle(), text);
    QPushButton *choose = box.addButton(QStringLiteral("Выбрать папку…"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Выход"), QMessageBox::RejectRole);
    box.setDefaultButton(choose);
    box.exec();
    return box.clickedButton() == choose;
}

QString QtDialogs::ChooseLibraryFolder(const QString &start)
{
    return QFileDialog::getExistingDirectory(nullptr, QStringLiteral("Открыть библиотеку"), start);
}

} // namespace lexarium::ui
