/*
 * Drives the browser's find-in-page from a toolbar that starts hidden. Typing, stepping and a
 * finished page load each send the current text to the browser's Find, and the matches come back
 * separately through FindResult, which showResult turns into the counter. The text field itself is
 * the only record of what is sought, so it survives closing and is searched again on the next
 * open.
 */
#include "find_bar.h"

#include "icons.h"

#include "browser/text_bridge.h"
#include "browser/web_browser.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace lexarium::ui {

FindBar::FindBar(browser::WebBrowser &browser, QWidget *parent)
    : QToolBar(QStringLiteral("Поиск на странице"), parent), Text(new QLineEdit(this)), Count(new QLabel(this)),
      m_browser(browser)
{
    setObjectName(QStringLiteral("FindBar"));
    setMovable(false);
    setIconSize(QSize(16, 16));
    addWidget(new QLabel(QStringLiteral(" Найти: "), this));
    Text->setObjectName(QStringLiteral("FindText"));
    Text->setAccessibleName(QStringLiteral("Текст для поиска на странице"));
    Text->setClearButtonEnabled(true);
    Text->setMaximumWidth(260);
    // Lets eventFilter see Esc and Enter before the line edit handles them.
    Text->installEventFilter(this);
    addWidget(Text);
    QAction *previous = addAction(icons::Named("go-up"), QStringLiteral("Предыдущее (Shift+F3)"));
    QAction *next = addAction(icons::Named("go-down"), QStringLiteral("Следующее (F3)"));
    Count->setObjectName(QStringLiteral("FindCount"));
    Count->setMinimumWidth(80);
    addWidget(Count);
    QAction *hide = addAction(icons::Named("window-close"), QStringLiteral("Закрыть (Esc)"));
    connect(previous, &QAction::triggered, this, [this] { step(true); });
    connect(next, &QAction::triggered, this, [this] { step(false); });
    connect(hide, &QAction::triggered, this, &FindBar::close);
    // Each edit searches forward at once; clearing the field sends an empty text, as close() does.
    connect(Text, &QLineEdit::textChanged, this, [this] { m_browser.Find(browser::FromQString(Text->text()), false); });
    connect(&m_browser, &browser::WebBrowser::FindResult, this, &FindBar::showResult);
    // Text typed while a page loads, or kept open while another page comes, is found in
    // the page as it ends up.
    connect(&m_browser, &browser::WebBrowser::DocumentComplete, this, [this] {
        // A closed bar keeps its text, so without the visibility test each newly loaded page would
        // be searched while the bar is hidden.
        if (isVisible() && !Text->text().isEmpty())
            m_browser.Find(browser::FromQString(Text->text()), false);
    });
    QToolBar::hide();
}

void FindBar::open()
{
    show();
    Text->setFocus(Qt::ShortcutFocusReason);
    Text->selectAll();
    // Text left from the last time is searched again, because close() ended that find.
    if (!Text->text().isEmpty())
        m_browser.Find(browser::FromQString(Text->text()), false);
}

void FindBar::close()
{
    hide();
    m_browser.Find({}, false); // takes the page's marks of the last find away
    Count->clear();
}

bool FindBar::step(bool backward)
{
    // F3 on a closed bar must not search for the leftover text; false tells the caller that no
    // search was started.
    if (!isVisible() || Text->text().isEmpty())
        return false;
    m_browser.Find(browser::FromQString(Text->text()), backward);
    return true;
}

void FindBar::showResult(int active, int count)
{
    // A result that arrives once the field is empty must not show as "not found".
    if (Text->text().isEmpty()) {
        Count->clear();
        return;
    }
    // With active 3 and count 17 the label reads " 3 из 17".
    Count->setText(count == 0 ? QStringLiteral(" не найдено") : QStringLiteral(" %1 из %2").arg(active).arg(count));
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Text && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape) {
            close();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            step(key->modifiers() & Qt::ShiftModifier);
            // Enter is consumed even when step() found nothing to search for, so it goes no
            // further than this bar.
            return true;
        }
    }
    return QToolBar::eventFilter(watched, event);
}

} // namespace lexarium::ui
