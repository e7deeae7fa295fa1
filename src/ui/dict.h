#pragma once

#include "dialogs.h"
#include "windows.h"

#include "model/session.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QListView>
#include <QWidget>

namespace lexarium::ui {

// The index window's word list as a Qt model: no item object per word.
class WordListModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit WordListModel(const model::WordList &words, QObject *parent);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // A long list is handed to the views a part at a time, as they scroll to its end: a
    // list view lays out every row it is given, a second for a million words, before the
    // window first shows.
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    // Hands the views every row up to `row`, for a row chosen without scrolling to it.
    void showUpTo(int row);
    // Resets the views when the word list has changed since the last call.
    void sync();

private:
    static constexpr int kFirstRows = 10000;

    const model::WordList &m_words;
    std::uint64_t m_revision;
    int m_shown; // the rows the views have been given
};

// The list with a type-ahead that finds the first word beginning with the typed letters.
class WordListView final : public QListView
{
    Q_OBJECT

public:
    WordListView(const model::WordList &words, QWidget *parent);
    void keyboardSearch(const QString &search) override;

signals:
    // The user chose the word of `row`: by a click, the arrow keys or the type-ahead. Focus,
    // showing the window and refilling the list choose nothing.
    void wordChosen(int row);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    const model::WordList &m_words;
    QString m_typed;
    QElapsedTimer m_sinceLastKey;
};

// The index window: the word table and the word list.
class TDictForm final : public QWidget
{
    Q_OBJECT

public:
    TDictForm(model::Session &session, Dialogs &dialogs, const Windows &windows);
    void FormCreate();
    void syncView();

    WordListView *ListBox1;
    WordListModel *wordModel() { return m_model; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void ListBox1Click(int row);

    model::Session &m_session;
    Dialogs &m_dialogs;
    const Windows &m_windows;
    WordListModel *m_model;
};

} // namespace lexarium::ui
