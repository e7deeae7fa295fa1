/*
 * Feeds a view a growing front part of a list: m_shown counts the rows handed out, rowCount
 * reports it and fetchMore doubles it. A derived constructor calls start(), since the base
 * constructor cannot reach the derived total() and revision(). sync() compares revisions and, on a
 * change, starts over inside a model reset.
 */
#include "growing_list.h"

#include <algorithm>

namespace lexarium::ui {

GrowingListModel::GrowingListModel(int firstRows, QObject *parent) : QAbstractTableModel(parent), m_firstRows(firstRows)
{
}

void GrowingListModel::start()
{
    m_revision = revision();
    m_shown = std::min(total(), m_firstRows);
}

int GrowingListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : std::min(m_shown, total());
}

int GrowingListModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 1; }

QVariant GrowingListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= total())
        return {};
    return cell(index.row(), role);
}

bool GrowingListModel::canFetchMore(const QModelIndex &parent) const { return !parent.isValid() && m_shown < total(); }

void GrowingListModel::fetchMore(const QModelIndex &parent)
{
    // With 100 rows shown of 150, the doubled 200 is capped at 150, so rows 100 to 149 are added.
    // The 64-bit product cannot overflow.
    if (canFetchMore(parent))
        showUpTo(static_cast<int>(std::min<std::int64_t>(std::int64_t{m_shown} * 2, total()) - 1));
}

void GrowingListModel::showUpTo(int row)
{
    const int last = std::min(row, total() - 1);
    if (last < m_shown)
        return;
    beginInsertRows({}, m_shown, last);
    m_shown = last + 1;
    endInsertRows();
}

void GrowingListModel::showAll() { showUpTo(total() - 1); }

void GrowingListModel::sync()
{
    if (m_revision == revision())
        return;
    beginResetModel();
    start();
    endResetModel();
}

} // namespace lexarium::ui
