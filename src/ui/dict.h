#pragma once

#include "dialogs.h"
#include "growing_list.h"
#include "windows.h"

#include "model/session.h"

#include <QElapsedTimer>
#include <QListView>
#include <QWidget>

namespace lexarium::ui {

// The index window's word list as a Qt model: no item object per word.
class WordListModel final : public GrowingListModel
{
    Q_OBJECT

public:
    WordListModel(const model::WordList &words, QObject *parent);

private:
    int total() const override;
    std::uint64_t revision() const override;
    QVariant cell(int row, int role) const override;

    const model::WordList &m_words;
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
    std::int32_t rowForTyped(std::string_view prefix) const;

    const model::WordList &m_words;
    QString m_typed;
    QElapsedTimer m_sinceLastKey;
};

// The index window: the word table and the word list.
class TDictForm final : public QWidget
{
    Q_OBJECT

public:
    TDictForm(model::Session &session, Dialogs &dialogs, WindowEvents &events);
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
    WindowEvents &m_events;
    WordListModel *m_model;
};

} // namespace lexarium::ui
