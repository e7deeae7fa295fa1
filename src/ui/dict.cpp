#include "dict.h"

#include "layout.h"

#include "browser/text_bridge.h"
#include "data/text.h"
#include "search/search_command.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace lexarium::ui {

WordListModel::WordListModel(const model::WordList &words, QObject *parent)
    : GrowingListModel(10000, parent), m_words(words)
{
    start();
}

int WordListModel::total() const { return m_words.count(); }

std::uint64_t WordListModel::revision() const { return m_words.revision(); }

QVariant WordListModel::cell(int row, int role) const
{
    return role == Qt::DisplayRole ? browser::ToQString(m_words.at(row)) : QVariant();
}

WordListView::WordListView(const model::WordList &words, QWidget *parent) : QListView(parent), m_words(words)
{
    // The scroll bar dragged to its end reaches the last word, as End does.
    connect(verticalScrollBar(), &QScrollBar::sliderReleased, this, [this] {
        auto *list = qobject_cast<WordListModel *>(model());
        if (list && verticalScrollBar()->value() == verticalScrollBar()->maximum() && list->canFetchMore({})) {
            list->showAll();
            scrollToBottom();
        }
    });
    setUniformItemSizes(true); // a million rows lay out in no time
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_sinceLastKey.start();
}

void WordListView::keyboardSearch(const QString &search)
{
    if (m_sinceLastKey.restart() > QApplication::keyboardInputInterval())
        m_typed.clear();
    m_typed += search;
    const std::string prefix = browser::FromQString(m_typed);
    const std::int32_t row = rowForTyped(prefix);
    if (row < 0)
        return;
    if (auto *words = qobject_cast<WordListModel *>(model()))
        words->showUpTo(row);
    const QModelIndex found = model()->index(row, 0);
    if (found != currentIndex()) {
        setCurrentIndex(found);
        emit wordChosen(row);
    }
}

// The typed word itself where the list holds it, else the first word that begins with it.
// The index is ordered by its lines, so "APT-CACHE=" comes before "APT=": the run of words
// that begin with the typed letters is searched for the word itself.
std::int32_t WordListView::rowForTyped(std::string_view prefix) const
{
    const auto begins = [prefix](std::string_view word) {
        return word.size() >= prefix.size() && data::EqualNoCase(word.substr(0, prefix.size()), prefix);
    };
    std::int32_t first = 0;
    while (first < m_words.count() && !begins(m_words.at(first)))
        ++first;
    if (first == m_words.count())
        return -1;
    for (std::int32_t row = first; row < m_words.count(); ++row) {
        const std::string_view word = m_words.at(row);
        if (!begins(word))
            break;
        if (word.size() == prefix.size())
            return row;
    }
    return first;
}

void WordListView::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex before = currentIndex();
    // End reaches the last word at once, not the last of the rows handed out so far.
    if (event->key() == Qt::Key_End)
        if (auto *words = qobject_cast<WordListModel *>(model()))
            words->showAll();
    QListView::keyPressEvent(event);
    if (currentIndex().isValid() && currentIndex() != before)
        emit wordChosen(currentIndex().row());
}

void WordListView::mousePressEvent(QMouseEvent *event)
{
    QListView::mousePressEvent(event);
    const QModelIndex clicked = indexAt(event->position().toPoint());
    if (clicked.isValid() && clicked == currentIndex())
        emit wordChosen(clicked.row());
}

TDictForm::TDictForm(model::Session &session, Dialogs &dialogs, WindowEvents &events)
    : QWidget(nullptr, static_cast<Qt::WindowFlags>(ToolWindowFlags())), m_session(session), m_dialogs(dialogs),
      m_events(events)
{
    setObjectName(QStringLiteral("DictForm"));
    setWindowTitle(QStringLiteral(" Указатель"));
    ListBox1 = new WordListView(session.words(), this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    m_model = new WordListModel(session.words(), this);
    ListBox1->setModel(m_model);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ListBox1);
    ListBox1->setAccessibleName(QStringLiteral("Указатель слов"));
    // Every choice of an entry, by mouse or keyboard, lists the word's documents.
    connect(ListBox1, &WordListView::wordChosen, this, Guarded(m_dialogs, this, &TDictForm::ListBox1Click));
}

void TDictForm::FormCreate()
{
    const QRect place = ScreenLayout::dictWindow();
    SetOuterGeometry(this, place);
    m_session.LoadWordTable();
    m_model->sync();
}

void TDictForm::syncView() { m_model->sync(); }

void TDictForm::ListBox1Click(int row)
{
    // A key press that selects nothing (type-ahead in an empty list) does nothing.
    if (row < 0)
        return;
    ViewRefresh refresh(m_events);
    search::SearchContext ctx(m_session, m_dialogs);
    search::ListBox1Click(ctx, row);
}

void TDictForm::closeEvent(QCloseEvent *event)
{
    // Closing only hides: the main window's lookup and searches keep using the word table.
    event->ignore();
    hide();
}

} // namespace lexarium::ui
