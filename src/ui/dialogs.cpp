/*
 * Shows modal Qt boxes and choosers and hands the answer back as a plain value, a bool or a
 * QString that is empty on cancel. The message boxes are built as objects, so that fitCaption can
 * widen them before exec() blocks until the user answers.
 */
#include "dialogs.h"

#include "browser/text_bridge.h"
#include "data/error.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace lexarium::ui {

QString ApplicationTitle() { return QStringLiteral("Лексарий"); }

namespace {

// A box wide enough for its caption: a window manager cuts a caption wider than its window.
void fitCaption(QMessageBox &box)
{
    const int wanted = box.fontMetrics().horizontalAdvance(box.windowTitle()) + 160;
    // An empty row under the box's own rows, spanning all its columns, holds the width: a 70-pixel
    // caption asks for 230. The layout owns the spacer.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
}

} // namespace

void QtDialogs::ShowMessageBox(std::string_view text)
{
    QMessageBox box(QMessageBox::Information, ApplicationTitle(), browser::ToQString(text), QMessageBox::Ok);
    fitCaption(box);
    box.exec();
}

void QtDialogs::ShowErrorBox(std::string_view message)
{
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), browser::ToQString(data::ErrorBoxText(message)),
                    QMessageBox::Ok);
    fitCaption(box);
    box.exec();
}

QString QtDialogs::EditText(const QString &caption, const QString &label, const QString &text)
{
    bool ok = false;
    const QString edited = QInputDialog::getText(nullptr, caption, label, QLineEdit::Normal, text, &ok);
    // A line emptied and confirmed with OK is empty too, so isEmpty() alone does not tell it from
    // a cancel.
    return ok ? edited : QString();
}

bool QtDialogs::OfferLibraryChooser(const QString &text, bool libraryOpen)
{
    QMessageBox box(QMessageBox::Warning, ApplicationTitle(), text);
    fitCaption(box);
    QPushButton *choose = box.addButton(QStringLiteral("Выбрать папку…"), QMessageBox::AcceptRole);
    // The only button with the reject role, so Esc or closing the box counts as pressing it and
    // the answer is false.
    box.addButton(libraryOpen ? QStringLiteral("Отмена") : QStringLiteral("Выход"), QMessageBox::RejectRole);
    box.setDefaultButton(choose);
    box.exec();
    return box.clickedButton() == choose;
}

QString QtDialogs::ChooseLibraryFolder(const QString &start)
{
    return QFileDialog::getExistingDirectory(nullptr, QStringLiteral("Открыть библиотеку"), start);
}

} // namespace lexarium::ui
