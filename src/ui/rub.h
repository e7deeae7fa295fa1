#pragma once

#include "dialogs.h"
#include "growing_list.h"
#include "windows.h"

#include "model/session.h"

#include <QAbstractItemModel>
#include <QAbstractTableModel>
#include <QItemSelection>
#include <QPersistentModelIndex>
#include <QTreeView>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QTabWidget;
class QTimer;

namespace lexarium::ui {

class ResultDetails;

// The catalog tree as a Qt model over the shared catalog tree: one node per item.
class CatalogTreeModel final : public QAbstractItemModel
{
    Q_OBJECT

public:
    CatalogTreeModel(const model::CatalogModel &catalog, QObject *parent);
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QModelIndex indexOf(std::int32_t node) const;
    void rebuild();
    // The section images follow the selection: open folder when selected.
    void selectionMoved(std::int32_t from, std::int32_t to);

private:
    const model::CatalogModel &m_catalog;
};

// The result list: one column, rows in the collated order of their titles.
class ResultListModel final : public GrowingListModel
{
    Q_OBJECT

public:
    ResultListModel(const model::CatalogModel &catalog, ResultDetails &details, QObject *parent);
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Rows with their sections and snippets, or titles alone (as the list has always been).
    void setDetailed(bool detailed);
    bool detailed() const { return m_detailed; }
    // A snippet came: the rows shown are drawn again.
    void detailsChanged();

private:
    int total() const override;
    std::uint64_t revision() const override;
    QVariant cell(int row, int role) const override;
    QVariant detail(std::int32_t item, int role) const;

    const model::CatalogModel &m_catalog;
    ResultDetails &m_details;
    bool m_detailed = false;
};

// The result list's view: End and the type-ahead reach every result, not only the rows
// given to the view so far.
class ResultListView final : public QTreeView
{
    Q_OBJECT

public:
    explicit ResultListView(ResultListModel *results);
    void keyboardSearch(const QString &search) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    ResultListModel *m_results;
};

// The catalog window: the tree of sections and documents and the result list.
class TRubForm final : public QWidget
{
    Q_OBJECT

public:
    TRubForm(model::Session &session, Dialogs &dialogs, WindowEvents &events);
    void FormCreate();
    void syncView();

    QTabWidget *RubSP;
    QTreeView *TreeView1;
    QTreeView *ListView1;
    QLabel *StatusBar1;
    // Above the result list: the rows' details on or off.
    QCheckBox *ShowSnippets;
    // Above the result list: by title (the list's own order) or best first.
    QComboBox *ResultOrder;
    ResultDetails &details() { return *m_details; }
    int treePageIndex() const { return 0; }
    int resultsPageIndex() const { return 1; }

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void openDocument(std::int32_t item);
    void syncTree();
    void RubSPChange(int page);
    void TreeView1Change(const QModelIndex &current);
    void ListView1SelectItem(const QItemSelection &selected, const QItemSelection &deselected);
    void hoverSelect();

    model::Session &m_session;
    Dialogs &m_dialogs;
    WindowEvents &m_events;
    QWidget *buildResultsPage();
    void syncResultsTab();
    void ResultOrderChange(int index);

    CatalogTreeModel *m_treeModel;
    ResultDetails *m_details;
    ResultListModel *m_resultModel;
    std::uint64_t m_resultsRevision = 0;
    QTimer *m_hoverTimer;
    QPersistentModelIndex m_hovered;
    std::uint64_t m_treeRevision = 0;
    std::uint64_t m_catalogRevision = 0;
    std::int32_t m_shownSelection = -1;
    bool m_syncing = false;
};

} // namespace lexarium::ui
