/*
 * Measures and paints the rows of the result list. paint() fills the grid line and gives the rest
 * of the rectangle to paintRow(), which asks the index for SectionRole: without a valid value the
 * row is drawn as a plain item, otherwise the section, the hit count and the snippet go under the
 * title. sizeHint() makes the same test, so the lines drawn and the height reserved must change
 * together.
 */
#include "result_rows.h"

#include "layout.h"

#include <QApplication>
#include <QPainter>
#include <QPoint>
#include <QTextLayout>

namespace lexarium::ui {

namespace {

// Lays out the snippet in at most two lines of `width`, the hits bold; the second line ends
// with "…" when the text goes on.
void drawSnippet(QPainter *painter, const QRect &area, const QString &text, const QList<QPoint> &marks,
                 const QFont &font, const QColor &colour)
{
    // A mark is a start and a length, not two ends: QPoint(4, 3) makes characters 4, 5 and 6 bold.
    QList<QTextLayout::FormatRange> formats;
    for (const QPoint &mark : marks) {
        QTextLayout::FormatRange range;
        range.start = mark.x();
        range.length = mark.y();
        range.format.setFontWeight(QFont::Bold);
        formats.append(range);
    }
    QTextLayout layout(text, font);
    layout.setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    const QFontMetrics metrics(font);
    qreal y = 0;
    // createLine() gives an invalid line once the text is used up, so a short snippet stops after
    // one line.
    for (int line = 0; line < 2; ++line) {
        QTextLine row = layout.createLine();
        if (!row.isValid())
            break;
        row.setLineWidth(area.width());
        row.setPosition(QPointF(0, y));
        y += metrics.lineSpacing();
    }
    layout.endLayout();
    painter->save();
    painter->setPen(colour);
    // The painter is shared with the rows drawn next, so the clip and pen are put back by
    // restore().
    painter->setClipRect(area);
    layout.draw(painter, area.topLeft());
    painter->restore();
}

} // namespace

void ResultRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The grid line under the row, then the row above it.
    const QRect row = option.rect.adjusted(0, 0, 0, -kGridLine);
    // QRect::bottom() is the last pixel inside. An option at top 40 and 21 high gives a row over
    // 40 to 59 and the grid line at 60.
    painter->fillRect(QRect(option.rect.left(), row.bottom() + 1, option.rect.width(), kGridLine),
                      option.palette.color(QPalette::Midlight));
    QStyleOptionViewItem inner = option;
    inner.rect = row;
    paintRow(painter, inner, index);
}

void ResultRowDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QVariant section = index.data(SectionRole);
    // Validity decides, not the text: an empty section string still gets the detailed layout.
    if (!section.isValid()) {
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        drawItem(painter, plain);
        return;
    }
    // The row as always, its title on the first line.
    QStyleOptionViewItem first = option;
    initStyleOption(&first, index);
    // Set after initStyleOption(), which may take an alignment from the index.
    first.displayAlignment = Qt::AlignLeft | Qt::AlignTop;
    first.decorationAlignment = Qt::AlignLeft | Qt::AlignTop;
    drawItem(painter, first);
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &first, widget);
    const QFont small = SmallerFont(option.font);
    const QFontMetrics metrics(small);
    // The 3 covers the 2 pixels of padding drawItem() leaves above the title, and one more.
    const int top = option.rect.top() + option.fontMetrics.lineSpacing() + 3;
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette &palette = option.palette;
    const QColor grey = selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::PlaceholderText);
    const QColor ink = selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text);

    QRect line(text.left(), top, option.rect.right() - text.left() - 4, metrics.lineSpacing());
    QString sectionLine = section.toString();
    const QVariant hits = index.data(HitsRole);
    // "Законы" with 5 hits becomes "Законы · совпадений: 5"; with no section the dot is left out.
    if (hits.isValid())
        sectionLine += (sectionLine.isEmpty() ? QString() : QStringLiteral(" · ")) +
                       QStringLiteral("совпадений: %1").arg(hits.toLongLong());
    painter->save();
    painter->setFont(small);
    painter->setPen(grey);
    painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(sectionLine, Qt::ElideRight, line.width()));
    painter->restore();

    const QString snippet = index.data(SnippetTextRole).toString();
    if (snippet.isEmpty())
        return;
    const QRect snippetArea(line.left(), line.bottom() + 1, line.width(), 2 * metrics.lineSpacing());
    drawSnippet(painter, snippetArea, snippet, index.data(SnippetMarksRole).value<QList<QPoint>>(), small, ink);
}

void ResultRowDelegate::drawItem(QPainter *painter, const QStyleOptionViewItem &option)
{
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    // The selection fills the room above and below the text too.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, widget);
    QStyleOptionViewItem inner = option;
    // A row of 24 pixels leaves the item the middle 20.
    inner.rect = option.rect.adjusted(0, kPadding, 0, -kPadding);
    style->drawControl(QStyle::CE_ItemViewItem, &inner, painter, widget);
}

QSize ResultRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // With a style height of 18 a plain row is 18 + 4 + 1 = 23. If the small font's line is 14, a
    // detailed one is 23 + 3 * 14 + 4 = 69, whether or not its snippet has come, so a late snippet
    // moves no rows.
    size.setHeight(size.height() + 2 * kPadding + kGridLine);
    if (index.data(SectionRole).isValid())
        size.setHeight(size.height() + kDetailLines * QFontMetrics(SmallerFont(option.font)).lineSpacing() + 4);
    return size;
}

} // namespace lexarium::ui
