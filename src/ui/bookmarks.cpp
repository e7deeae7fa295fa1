/*
 * Keeps a library's bookmarks as an ordered list in the reader's settings, and offers them through
 * a menu and a managing dialog. Bookmarks owns the list; each change made through it is written
 * out at once, so the dialog and the menu hold only references and redraw themselves from it
 * afterwards. A bookmark is known by its position, so rows in the dialog must stay in step with
 * the list. Links also travel as HTML: export encodes relative addresses into hrefs, and import
 * decodes them back and appends what it finds.
 */
#include "bookmarks.h"

#include "dialogs.h"
#include "settings.h"

#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

namespace lexarium::ui {

namespace {

// The key is always forty hexadecimal digits, whatever characters the path has. The path is hashed
// as spelled, so the same folder written with a trailing slash has another key and another list.
QString settingsKey(const QString &folder)
{
    const QByteArray hash = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QString::fromLatin1(hash);
}

bool hasScheme(const QString &address)
{
    const qsizetype colon = address.indexOf(QLatin1Char(':'));
    const qsizetype slash = address.indexOf(QLatin1Char('/'));
    return colon > 1 && (slash < 0 || colon < slash);
}

// A relative address as a link: percent-encoded, its "/" and "#" kept.
QString hrefOf(const QString &address)
{
    return hasScheme(address) ? address : QString::fromLatin1(QUrl::toPercentEncoding(address, "/#"));
}

// Undoes hrefOf: "a%20b" becomes "a b" again, while an address with a scheme is left as it stands
// in both directions.
QString addressOf(const QString &href) { return hasScheme(href) ? href : QUrl::fromPercentEncoding(href.toUtf8()); }

} // namespace

Bookmarks::Bookmarks(QString libraryFolder) : m_key(settingsKey(libraryFolder)) { load(); }

// Reads the flat list save() writes: title, address, title, address. A last string without its
// partner is dropped, so five strings give two bookmarks. It appends, so it is meant for a list
// still empty, as in the constructor.
void Bookmarks::load()
{
    const QStringList pairs = ReaderSettings().bookmarks(m_key);
    for (qsizetype i = 0; i + 1 < pairs.size(); i += 2)
        m_list.append({pairs[i], pairs[i + 1]});
}

void Bookmarks::save() const
{
    QStringList pairs;
    // The title goes before the address, the order load() relies on; changing one means changing
    // both, and lists already stored would be read wrongly.
    for (const Bookmark &bookmark : m_list)
        pairs << bookmark.title << bookmark.address;
    ReaderSettings().setBookmarks(m_key, pairs);
}

void Bookmarks::add(const Bookmark &bookmark)
{
    m_list.append(bookmark);
    save();
}

void Bookmarks::rename(int index, const QString &title)
{
    // A row of -1, which the dialog gives when nothing is selected, ends here without a write.
    // remove() and move() keep the same rule.
    if (index < 0 || index >= m_list.size())
        return;
    m_list[index].title = title;
    save();
}

void Bookmarks::remove(int index)
{
    if (index < 0 || index >= m_list.size())
        return;
    m_list.removeAt(index);
    save();
}

void Bookmarks::move(int from, int to)
{
    if (from < 0 || from >= m_list.size() || to < 0 || to >= m_list.size() || from == to)
        return;
    // The second index is the place the bookmark ends up in, counted after it was taken out:
    // moving 0 to 2 in A, B, C gives B, C, A.
    m_list.move(from, to);
    save();
}

QByteArray Bookmarks::exportHtml() const
{
    QString html = QStringLiteral("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
                                  "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
                                  "<TITLE>Закладки</TITLE>\n<H1>Закладки</H1>\n<DL><p>\n");
    for (const Bookmark &bookmark : m_list) {
        // Both values go into one arg() call, which fills the markers in a single pass. Chained
        // calls would search the inserted address too, and an encoded comma, "%2C", would be taken
        // for the marker %2. Escaping keeps quotes and angle brackets from ending the attribute or
        // the tag.
        html += QStringLiteral("    <DT><A HREF=\"%1\">%2</A>\n")
                    .arg(hrefOf(bookmark.address).toHtmlEscaped(), bookmark.title.toHtmlEscaped());
    }
    html += QStringLiteral("</DL><p>\n");
    return html.toUtf8();
}

int Bookmarks::importHtml(const QByteArray &html)
{
    // Qt's own HTML reader: it takes the loose markup browsers export.
    QTextDocument page;
    page.setHtml(QString::fromUtf8(html));
    int added = 0;
    for (QTextBlock block = page.begin(); block.isValid(); block = block.next()) {
        for (auto piece = block.begin(); !piece.atEnd(); ++piece) {
            const QTextFragment fragment = piece.fragment();
            const QString href = fragment.charFormat().anchorHref();
            // Plain text and anchors that are only named have no href and are passed over.
            if (!fragment.isValid() || href.isEmpty())
                continue;
            const QString title = fragment.text().simplified();
            // A link without text takes its href as the title. Nothing is compared with the list,
            // so importing the same file twice adds its links twice.
            m_list.append({title.isEmpty() ? href : title, addressOf(href)});
            ++added;
        }
    }
    // Written once after the loop rather than through add(), which would write the settings for
    // each link.
    if (added > 0)
        save();
    return added;
}

BookmarkManager::BookmarkManager(Bookmarks &bookmarks, std::function<void(const QString &)> open, QWidget *parent)
    : QDialog(parent), m_bookmarks(bookmarks), m_open(std::move(open)), m_list(new QListWidget(this))
{
    setObjectName(QStringLiteral("BookmarkManager"));
    setWindowTitle(QStringLiteral("Закладки"));
    m_list->setObjectName(QStringLiteral("BookmarkList"));
    m_list->setAccessibleName(QStringLiteral("Закладки библиотеки"));
    connect(m_list, &QListWidget::itemActivated, this, &BookmarkManager::openSelected);
    // A name edited in place is the bookmark's new name.
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        // The row doubles as the bookmark's index, since fill() adds the items in list order. An
        // emptied name is not stored, so the old title returns at the next fill().
        const int row = m_list->row(item);
        const QString title = item->text().simplified();
        if (row >= 0 && row < m_bookmarks.list().size() && !title.isEmpty() && title != m_bookmarks.list()[row].title)
            m_bookmarks.rename(row, title);
    });

    auto *buttons = new QVBoxLayout;
    // The object name is a fixed Latin word apart from the Russian caption, so code can find a
    // button whatever its caption says.
    const auto addButton = [&](const QString &caption, const char *name, auto handler) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(QString::fromLatin1(name));
        connect(button, &QPushButton::clicked, this, handler);
        buttons->addWidget(button);
    };
    addButton(QStringLiteral("Открыть"), "Open", [this] { openSelected(); });
    addButton(QStringLiteral("Переименовать"), "Rename", [this] {
        if (QListWidgetItem *item = m_list->currentItem())
            m_list->editItem(item);
    });
    addButton(QStringLiteral("Удалить"), "Delete", [this] { removeSelected(); });
    addButton(QStringLiteral("Выше"), "Up", [this] { moveSelected(-1); });
    addButton(QStringLiteral("Ниже"), "Down", [this] { moveSelected(1); });
    buttons->addSpacing(12);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    addButton(QStringLiteral("Экспорт…"), "Export", [this, documents] {
        const QString file =
            QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить закладки"),
                                         documents + QStringLiteral("/закладки.html"), QStringLiteral("HTML (*.html)"));
        if (!file.isEmpty() && !exportTo(file))
            QMessageBox::warning(this, windowTitle(), QStringLiteral("Не удалось записать файл «%1».").arg(file));
    });
    addButton(QStringLiteral("Импорт…"), "Import", [this, documents] {
        const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Взять закладки из файла"), documents,
                                                          QStringLiteral("HTML (*.html *.htm)"));
        if (!file.isEmpty() && !importFrom(file))
            QMessageBox::warning(this, windowTitle(), QStringLiteral("Не удалось прочитать файл «%1».").arg(file));
    });
    buttons->addStretch(1);
    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    buttons->addWidget(close);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    resize(520, 360);
    fill(0);
}

// Rebuilds the rows from the list and selects the nearest row that exists. After the last of three
// is deleted, 2 is clamped to 1; -1 becomes 0. An empty list is left without a selection, as the
// clamp needs a range that is not empty.
void BookmarkManager::fill(int selected)
{
    // Setting an item's tooltip and flags counts as a change, and would call the rename handler
    // while the rows are only half built.
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    for (const Bookmark &bookmark : m_bookmarks.list()) {
        auto *item = new QListWidgetItem(bookmark.title, m_list);
        item->setToolTip(bookmark.address);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    if (m_list->count() > 0)
        m_list->setCurrentRow(std::clamp(selected, 0, m_list->count() - 1));
}

int BookmarkManager::selectedRow() const { return m_list->currentRow(); }

void BookmarkManager::openSelected()
{
    const int row = selectedRow();
    if (row >= 0 && row < m_bookmarks.list().size())
        m_open(m_bookmarks.list()[row].address);
}

void BookmarkManager::removeSelected()
{
    const int row = selectedRow();
    // The following bookmark moves up into the freed row, so selecting the same row again lets the
    // reader delete several in turn.
    m_bookmarks.remove(row);
    fill(row);
}

void BookmarkManager::moveSelected(int step)
{
    const int row = selectedRow();
    const int target = row + step;
    if (row < 0 || target < 0 || target >= m_bookmarks.list().size())
        return;
    m_bookmarks.move(row, target);
    fill(target);
}

bool BookmarkManager::exportTo(const QString &file)
{
    // QSaveFile writes to a temporary file and puts it in place only in commit(), so a failed
    // export leaves an earlier file as it was. commit() also reports a write that failed before
    // it.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(m_bookmarks.exportHtml());
    return out.commit();
}

bool BookmarkManager::importFrom(const QString &file)
{
    // A bookmark file is a page of links of a few megabytes at most, and a file: a pipe or a
    // device would never end.
    constexpr qint64 kLargest = 16 << 20;
    const QFileInfo info(file);
    QFile in(file);
    // The kind and size are checked before opening, because opening a pipe may itself wait for a
    // writer.
    if (!info.isFile() || info.size() > kLargest || !in.open(QIODevice::ReadOnly))
        return false;
    // The read is bounded as well, in case the file has grown since its size was taken. The number
    // added is not used: a file without links still counts as read, and no warning appears.
    m_bookmarks.importHtml(in.read(kLargest));
    fill(static_cast<int>(m_bookmarks.list().size()) - 1);
    return true;
}

BookmarksMenu::BookmarksMenu(QMenu *menu, Bookmarks &bookmarks, Dialogs &dialogs, ShownPage shownPage, Open open)
    : QObject(menu), m_menu(menu), m_bookmarks(bookmarks), m_dialogs(dialogs), m_shownPage(std::move(shownPage)),
      m_open(std::move(open)), m_add(new QAction(QStringLiteral("&Добавить закладку…"), this)),
      m_manage(new QAction(QStringLiteral("&Упорядочить закладки…"), this))
{
    m_add->setObjectName(QStringLiteral("AddBookmark"));
    m_add->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B));
    m_add->setShortcutContext(Qt::ApplicationShortcut);
    m_add->setIcon(QIcon::fromTheme(QStringLiteral("bookmark-new")));
    m_manage->setObjectName(QStringLiteral("ManageBookmarks"));
    connect(m_add, &QAction::triggered, this, &BookmarksMenu::addShownPage);
    connect(m_manage, &QAction::triggered, this, &BookmarksMenu::manage);
    connect(m_menu, &QMenu::aboutToShow, this, &BookmarksMenu::fill);
    // Filled at once, not only on aboutToShow: a shortcut works only when its action belongs to a
    // widget, and the menu may not have been opened yet.
    fill();
}

void BookmarksMenu::fill()
{
    // Deletes the entries the menu made itself, but not m_add and m_manage, whose parent is this
    // object; they can be added again each time.
    m_menu->clear();
    m_menu->addAction(m_add);
    m_menu->addAction(m_manage);
    if (m_bookmarks.list().isEmpty())
        return;
    m_menu->addSeparator();
    for (const Bookmark &bookmark : m_bookmarks.list()) {
        QAction *entry = m_menu->addAction(bookmark.title);
        entry->setToolTip(bookmark.address);
        // The entry keeps its own copy of the address, so it does not depend on the list staying
        // unchanged.
        const QString address = bookmark.address;
        connect(entry, &QAction::triggered, this, [this, address] { m_open(address); });
    }
}

void BookmarksMenu::addShownPage()
{
    // Without an address there is nothing to mark, and the reader is not asked. Otherwise the
    // page's title, or its address when that is blank, is offered for editing; a blank answer adds
    // nothing.
    Bookmark page = m_shownPage();
    if (page.address.isEmpty())
        return;
    const QString title = m_dialogs.EditText(QStringLiteral("Новая закладка"), QStringLiteral("Название закладки:"),
                                             page.title.trimmed().isEmpty() ? page.address : page.title.trimmed());
    if (title.trimmed().isEmpty())
        return;
    page.title = title.trimmed();
    m_bookmarks.add(page);
    fill();
}

void BookmarksMenu::manage()
{
    BookmarkManager manager(m_bookmarks, m_open, m_menu->parentWidget());
    // Blocks until the dialog is closed. Its changes are already in the shared list and saved by
    // then, so only the menu is left to rebuild.
    manager.exec();
    fill();
}

} // namespace lexarium::ui
