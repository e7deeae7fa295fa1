#pragma once

#include <QStyledItemDelegate>

namespace lexarium::ui {

// What a row of the result list holds beside its title, for the delegate and screen readers.
enum ResultRole {
    SectionRole = Qt::UserRole + 10, // QString: "Законы › Налоги"
    SnippetTextRole,                 // QString: a line or two of the text
    SnippetMarksRole,                // QList<QPoint>: start and length of each hit, in characters of the text
    HitsRole,                        // int: the query's words in the document; none while not known
};

// Draws a row of the result list: the title as always, with its details under it (the
// sections in grey, then the snippet with the hits in bold and their count) when they are
// shown; a line under each row, as a grid, and a little room above and below its text.
class ResultRowDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Lines under the title: the sections, and two of snippet.
    static constexpr int kDetailLines = 3;
    // Room above and below a row's text, and the grid line under it.
    static constexpr int kPadding = 2;
    static constexpr int kGridLine = 1;

private:
    // The row without its grid line.
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    // The item as the style draws it, its text inside the padding; `option` is initialised.
    static void drawItem(QPainter *painter, const QStyleOptionViewItem &option);
};

} // namespace lexarium::ui
