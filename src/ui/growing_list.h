#pragma once

#include <QAbstractTableModel>

#include <cstdint>

namespace lexarium::ui {

// A list of one column over a list of the shared window state, handed to its view a part at
// a time as the view scrolls to its end: a view lays out every row it is given (a second for
// a million words) before it first shows. No object per row.
class GrowingListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    // Hands the view every row up to `row`, for a row reached without scrolling to it.
    void showUpTo(int row);
    void showAll();
    // Resets the view when the list has changed since the last call.
    void sync();

protected:
    // `firstRows`: the rows the view is given at once.
    GrowingListModel(int firstRows, QObject *parent);
    // To be called by the constructor of the list that derives from this one.
    void start();

    // The list's rows, and a number that changes whenever they do.
    virtual int total() const = 0;
    virtual std::uint64_t revision() const = 0;
    // What `role` shows of row `row` < total().
    virtual QVariant cell(int row, int role) const = 0;

private:
    const int m_firstRows;
    std::uint64_t m_revision = 0;
    int m_shown = 0; // the rows the view has been given
};

} // namespace lexarium::ui
