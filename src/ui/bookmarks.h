#pragma once

#include <QDialog>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QListWidget;
class QMenu;

namespace lexarium::ui {

class Dialogs;

// One bookmark: its name and the page's address, relative to the library for its own pages.
struct Bookmark {
    QString title;
    QString address;
    bool operator==(const Bookmark &) const = default;
};

// A library's bookmarks, kept between runs under the library's folder.
class Bookmarks final
{
public:
    explicit Bookmarks(QString libraryFolder);

    const QList<Bookmark> &list() const { return m_list; }
    void add(const Bookmark &bookmark);
    void rename(int index, const QString &title);
    void remove(int index);
    // Moves bookmark `from` to place `to`.
    void move(int from, int to);

    // A plain HTML list of links, as browsers export and import them.
    QByteArray exportHtml() const;
    // Adds the links of an HTML page; returns how many.
    int importHtml(const QByteArray &html);

private:
    void load();
    void save() const;

    QString m_key;
    QList<Bookmark> m_list;
};

// The small window that lists a library's bookmarks: open, rename, delete, reorder, export,
// import.
class BookmarkManager final : public QDialog
{
    Q_OBJECT

public:
    BookmarkManager(Bookmarks &bookmarks, std::function<void(const QString &)> open, QWidget *parent);

    QListWidget *list() const { return m_list; }
    void openSelected();
    void removeSelected();
    void moveSelected(int step);
    // False when the file cannot be written or read.
    bool exportTo(const QString &file);
    bool importFrom(const QString &file);

private:
    void fill(int selected);
    int selectedRow() const;

    Bookmarks &m_bookmarks;
    std::function<void(const QString &)> m_open;
    QListWidget *m_list;
};

// The «Закладки» menu: add the page shown, the manager, and the bookmarks themselves.
class BookmarksMenu final : public QObject
{
    Q_OBJECT

public:
    using ShownPage = std::function<Bookmark()>;
    using Open = std::function<void(const QString &address)>;
    BookmarksMenu(QMenu *menu, Bookmarks &bookmarks, Dialogs &dialogs, ShownPage shownPage, Open open);

    QAction *addAction() const { return m_add; }
    // Bookmarks the page shown under a name the reader may edit; nothing when they cancel.
    void addShownPage();
    void manage();

private:
    void fill();

    QMenu *m_menu;
    Bookmarks &m_bookmarks;
    Dialogs &m_dialogs;
    ShownPage m_shownPage;
    Open m_open;
    QAction *m_add;
    QAction *m_manage;
};

} // namespace lexarium::ui
