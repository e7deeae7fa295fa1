/*
 * Runs the catalog window: a tree page and a result list page over one session. The two item
 * models read the session's catalog whenever a view asks, while the window's handlers pass the
 * user's choices to the catalog. In the other direction syncView() brings the widgets up to the
 * catalog's state, comparing revision numbers to skip what has not changed. During that pass
 * m_syncing is set, because the widgets then send the same signals as for a user's action. The
 * constructor builds and connects everything; FormCreate() loads the catalog afterwards.
 */
#include "rub.h"

#include "icons.h"
#include "layout.h"
#include "navigator.h"
#include "page_tabs.h"
#include "result_details.h"
#include "result_rows.h"
#include "settings.h"

#include "browser/text_bridge.h"
#include "browser/web_browser.h"
#include "search/relevance.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPoint>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace lexarium::ui {

namespace {

// A tab widget whose tabs tell screen readers which page is selected.
class PageTabWidget final : public QTabWidget
{
public:
    // setTabBar() is protected in QTabWidget, hence the subclass, and has to run before the first
    // page is added. TRubForm casts tabBar() to PageTabs on the strength of this line.
    explicit PageTabWidget(QWidget *parent) : QTabWidget(parent) { setTabBar(new PageTabs(this)); }
};

using Image = model::CatalogTree::Image;

// A title asked for by a view as it paints: an error there has no handler to end and no box
// to show it in, so the row stays blank; the handler that next reads the catalog shows it.
QVariant titleOf(const model::CatalogModel &catalog, std::int32_t item)
{
    try {
        return browser::ToQString(catalog.GetRubItem(item).Title);
    } catch (const std::exception &) {
        return {};
    }
}

QIcon nodeIcon(Image image, bool selected)
{
    // Being selected changes the picture of a section alone; an image that is neither root nor
    // section gets the document icon.
    switch (image) {
    case Image::Root: return icons::Named("x-office-address-book");
    case Image::Section: return icons::Named(selected ? "folder-open" : "folder");
    default: return icons::Named("text-x-generic");
    }
}

} // namespace

// The catalog is held by reference and must outlive the model.
CatalogTreeModel::CatalogTreeModel(const model::CatalogModel &catalog, QObject *parent)
    : QAbstractItemModel(parent), m_catalog(catalog)
{
}

// Each index carries its tree node number as the internal id, which is all the other methods need
// to find the node again. The top level has a single row, the root; below it the row is checked
// against childCount() before childAt() is asked.
QModelIndex CatalogTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    const model::CatalogTree &tree = m_catalog.tree();
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row == 0 && tree.nodeCount() > 0 ? createIndex(0, 0, static_cast<quintptr>(tree.root())) : QModelIndex();
    const auto node = static_cast<std::int32_t>(parent.internalId());
    if (row >= tree.childCount(node))
        return {};
    return createIndex(row, 0, static_cast<quintptr>(tree.childAt(node, row)));
}

// Gives the same row and id that index() would give for the node. Qt compares both, so a
// difference would make one node look like two. A number outside the tree, such as the -1 for no
// node, gives an invalid index; parent() relies on that for the root.
QModelIndex CatalogTreeModel::indexOf(std::int32_t node) const
{
    if (node < 0 || node >= m_catalog.tree().nodeCount())
        return {};
    return createIndex(m_catalog.tree().rowOf(node), 0, static_cast<quintptr>(node));
}

QModelIndex CatalogTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    return indexOf(m_catalog.tree().parentOf(static_cast<std::int32_t>(child.internalId())));
}

int CatalogTreeModel::rowCount(const QModelIndex &parent) const
{
    const model::CatalogTree &tree = m_catalog.tree();
    if (!parent.isValid())
        return tree.nodeCount() > 0 ? 1 : 0;
    return tree.childCount(static_cast<std::int32_t>(parent.internalId()));
}

int CatalogTreeModel::columnCount(const QModelIndex &) const { return 1; }

QVariant CatalogTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const auto node = static_cast<std::int32_t>(index.internalId());
    if (role == Qt::DisplayRole)
        return titleOf(m_catalog, node);
    // The open folder follows the tree's selection, not the view's, so a change of it has to be
    // announced through selectionMoved().
    if (role == Qt::DecorationRole)
        return nodeIcon(m_catalog.tree().image(node), m_catalog.tree().selected() == node);
    if (role == Qt::AccessibleDescriptionRole) {
        // A screen reader says where in the tree a node stands.
        int level = 1;
        // The walk ends at the root, whose parent is negative: the root is level 1, a section
        // directly under it level 2.
        for (std::int32_t p = m_catalog.tree().parentOf(node); p >= 0; p = m_catalog.tree().parentOf(p))
            ++level;
        return QStringLiteral("уровень %1").arg(level);
    }
    return {};
}

void CatalogTreeModel::rebuild()
{
    // Nothing stands between the two calls because the rows are read live from the tree. The pair
    // makes views drop their old indexes and ask again.
    beginResetModel();
    endResetModel();
}

// Repaints the icons of the node that lost the selection and the one that gained it. Either may be
// no node at all; indexOf() then gives an invalid index, which is passed over.
void CatalogTreeModel::selectionMoved(std::int32_t from, std::int32_t to)
{
    for (const std::int32_t node : {from, to}) {
        const QModelIndex index = indexOf(node);
        if (index.isValid())
            emit dataChanged(index, index, {Qt::DecorationRole});
    }
}

// A tree view lays out every row it is given, some milliseconds for ninety thousand
// results, before it shows the first of them.
ResultListModel::ResultListModel(const model::CatalogModel &catalog, ResultDetails &details, QObject *parent)
    : GrowingListModel(1000, parent), m_catalog(catalog), m_details(details)
{
    // total(), revision() and cell() read m_catalog, which is bound only by now, so the start
    // cannot come from the base class's constructor.
    start();
}

void ResultListModel::setDetailed(bool detailed)
{
    // Setting the same value again must not cost a new layout of the whole list.
    if (detailed == m_detailed)
        return;
    // The rows keep their places, so a layout change is enough; unlike a model reset it keeps the
    // selection. The flag changes between the two signals, so that views measuring again on the
    // second one get the new heights.
    emit layoutAboutToBeChanged();
    m_detailed = detailed;
    emit layoutChanged(); // the rows' heights change
}

void ResultListModel::detailsChanged()
{
    // snippetReady names a catalog item, not a row, so the whole range is announced and the views
    // repaint what they show. The row count is tested because an empty list has no first or last
    // index to give.
    if (m_detailed && rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0),
                         {SnippetTextRole, SnippetMarksRole, HitsRole, Qt::AccessibleDescriptionRole});
}

namespace {

// The marks count code points; a QString counts UTF-16 units.
QList<QPoint> marksInUtf16(const QString &text, const data::Snippet &snippet)
{
    // For "a😀b" this becomes 0, 1, 3, 4: the emoji takes two units. A mark at code point 2 of
    // length 1 then turns into QPoint(3, 1), and one on the emoji itself into QPoint(1, 2).
    std::vector<int> unitOf; // the UTF-16 index of each code point, and the end
    for (int i = 0; i < text.size(); ++i) {
        unitOf.push_back(i);
        if (text[i].isHighSurrogate() && i + 1 < text.size())
            ++i;
    }
    unitOf.push_back(static_cast<int>(text.size()));
    QList<QPoint> marks;
    for (const auto &[start, length] : snippet.marks) {
        // The extra entry for the end lets a mark reach the last character; a mark that runs past
        // the text is dropped.
        if (start + length < unitOf.size())
            marks.append(QPoint(unitOf[start], unitOf[start + length] - unitOf[start]));
    }
    return marks;
}

} // namespace

QVariant ResultListModel::detail(std::int32_t item, int role) const
{
    if (role == SectionRole)
        return m_details.sectionOf(item);
    // Views ask for many other roles, such as fonts and sizes. They leave here, because
    // snippetOf() below queues the reading of a page on its first call for an item.
    if (role != SnippetTextRole && role != SnippetMarksRole && role != HitsRole &&
        role != Qt::AccessibleDescriptionRole)
        return {};
    // Null until the snippet is made. The pointer leads into the map that ResultDetails::reset()
    // clears, so it must not be kept beyond this call.
    const data::Snippet *snippet = m_details.snippetOf(item);
    const QString text =
        snippet ? QString::fromUtf8(snippet->text.data(), static_cast<qsizetype>(snippet->text.size())) : QString();
    switch (role) {
    case SnippetTextRole: return text;
    case SnippetMarksRole: return snippet ? QVariant::fromValue(marksInUtf16(text, *snippet)) : QVariant();
    // An invalid value rather than 0 while the count is not known: the delegate then leaves the
    // count out.
    case HitsRole: return snippet ? QVariant(static_cast<qlonglong>(snippet->hits)) : QVariant();
    default: break;
    }
    // What a screen reader says after the title: where the document stands, then its text.
    const QString section = m_details.sectionOf(item);
    // With both parts it reads "Законы › Налоги. text"; if one is empty the other stands alone,
    // without the full stop.
    return text.isEmpty() ? section : section.isEmpty() ? text : section + QStringLiteral(". ") + text;
}

int ResultListModel::total() const { return m_catalog.results().count(); }

std::uint64_t ResultListModel::revision() const { return m_catalog.results().revision(); }

QVariant ResultListModel::cell(int row, int role) const
{
    // The row must be below total(); it indexes the results directly.
    const std::int32_t item = m_catalog.results().rows()[static_cast<std::size_t>(row)];
    if (role == Qt::DisplayRole)
        return titleOf(m_catalog, item);
    if (role == Qt::DecorationRole)
        return icons::Named("text-x-generic");
    // With details off, SectionRole falls through to an invalid value. That is how the delegate
    // knows to draw and measure a plain row, and no snippet is asked for.
    if (m_detailed) {
        try {
            return detail(item, role);
        } catch (const std::exception &) {
            return {}; // as a title that cannot be read: the row stays plain
        }
    }
    return {};
}

QVariant ResultListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section == 0)
        return QStringLiteral("Результаты поиска");
    return {};
}

ResultListView::ResultListView(ResultListModel *results) : m_results(results) { setModel(results); }

void ResultListView::keyboardSearch(const QString &search)
{
    // The list hands out its rows in portions, and the view searches only those it has. Without
    // this, typing a title further down would not find it.
    m_results->showAll();
    QTreeView::keyboardSearch(search);
}

void ResultListView::keyPressEvent(QKeyEvent *event)
{
    // End goes to the last row the view knows, which would otherwise be the end of the current
    // portion.
    if (event->key() == Qt::Key_End)
        m_results->showAll();
    QTreeView::keyPressEvent(event);
}

// The session, the dialogs and the events are held by reference and must outlive the window.
// Signals are connected after the pages and models are in place, so that adding the first tab is
// not taken for a user's choice.
TRubForm::TRubForm(model::Session &session, Dialogs &dialogs, WindowEvents &events)
    : QWidget(nullptr, static_cast<Qt::WindowFlags>(ToolWindowFlags())), m_session(session), m_dialogs(dialogs),
      m_events(events)
{
    setObjectName(QStringLiteral("RubForm"));
    setWindowTitle(QStringLiteral(" Рубрикатор"));
    model::CatalogModel &catalog = session.catalog();

    RubSP = new PageTabWidget(this);
    RubSP->setObjectName(QStringLiteral("RubSP"));
    RubSP->setDocumentMode(true);
    RubSP->setUsesScrollButtons(false);
    RubSP->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 90px; }"));

    TreeView1 = new QTreeView;
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setAccessibleName(QStringLiteral("Каталог библиотеки"));
    m_treeModel = new CatalogTreeModel(catalog, this);
    TreeView1->setModel(m_treeModel);
    TreeView1->setHeaderHidden(true);
    TreeView1->setRootIsDecorated(false);
    TreeView1->setIndentation(19);
    TreeView1->setUniformRowHeights(true);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    RubSP->addTab(TreeView1, icons::Named("folder"), QStringLiteral("&Рубрикатор"));

    // A one-column tree without branches: a table would tell screen readers of an empty row
    // header before every row, even with its header hidden.
    m_details = new ResultDetails(session, this);
    // The model keeps a reference to m_details, which therefore has to be made first.
    m_resultModel = new ResultListModel(catalog, *m_details, this);
    ListView1 = new ResultListView(m_resultModel);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setAccessibleName(QStringLiteral("Найденные документы"));
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    // The view measures one row and uses its height for all. This holds because
    // ResultRowDelegate::sizeHint() reserves the same detail lines whatever a row's snippet
    // contains.
    ListView1->setUniformRowHeights(true);
    ListView1->header()->setStretchLastSection(true);
    ListView1->header()->setHighlightSections(false);
    ListView1->header()->setSectionsClickable(false);
    // The grid of the list (a line under each row) is the delegate's: a style sheet on the
    // view would take every row's paint through its rules, most of a search's time to the screen.
    ListView1->setWordWrap(false);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Without mouse tracking the view sends entered() only while a button is held, and selecting
    // by hovering would not work.
    ListView1->setMouseTracking(true);
    // Mouse events of an item view arrive at its viewport, so the filter watches that and not
    // ListView1.
    ListView1->viewport()->installEventFilter(this);
    ListView1->setItemDelegate(new ResultRowDelegate(ListView1));
    connect(m_details, &ResultDetails::snippetReady, m_resultModel, &ResultListModel::detailsChanged);
    RubSP->addTab(buildResultsPage(), icons::Named("system-search"), QStringLiteral("&Найдено:"));
    // The results tab's label grows with the count found. It stays whole and the catalog
    // tab's is shortened instead when room is short: a growing label would widen the window,
    // which the window manager then moves and repaints whole.
    static_cast<PageTabs *>(RubSP->tabBar())->keepWhole(resultsPageIndex());

    StatusBar1 = new QLabel;
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    auto *statusBar = new QStatusBar;
    statusBar->setFixedHeight(19);
    statusBar->setSizeGripEnabled(false);
    statusBar->addWidget(StatusBar1, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(RubSP);
    layout->addWidget(statusBar);

    m_hoverTimer = new QTimer(this);
    // Each row entered starts the wait anew, so passing over the list selects nothing: the pointer
    // must rest on a row for as long as a tooltip takes.
    m_hoverTimer->setSingleShot(true);
    m_hoverTimer->setInterval(style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay));
    connect(m_hoverTimer, &QTimer::timeout, this, Guarded(m_dialogs, this, &TRubForm::hoverSelect));
    connect(ListView1, &QTreeView::entered, this, [this](const QModelIndex &index) {
        m_hovered = index;
        ListView1->viewport()->setCursor(Qt::PointingHandCursor);
        m_hoverTimer->start();
    });
    // Sent when the pointer is over the part of the list without rows; the waiting selection is
    // then dropped.
    connect(ListView1, &QTreeView::viewportEntered, this, [this] {
        m_hovered = QModelIndex();
        ListView1->viewport()->unsetCursor();
        m_hoverTimer->stop();
    });

    connect(RubSP, &QTabWidget::currentChanged, this, Guarded(m_dialogs, this, &TRubForm::RubSPChange));
    // A view gets its selection model in setModel(). Setting another model later would replace it
    // and leave these connections on the old one.
    connect(TreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            Guarded(m_dialogs, this, &TRubForm::TreeView1Change));
    connect(ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            Guarded(m_dialogs, this, &TRubForm::ListView1SelectItem));
    connect(TreeView1, &QTreeView::expanded, this, Guarded(m_dialogs, [this](const QModelIndex &index) {
                if (!m_syncing)
                    m_session.catalog().tree().setExpanded(static_cast<std::int32_t>(index.internalId()), true);
                // The view already shows this change, so its revision is taken over; syncTree()
                // would otherwise collapse and expand the whole tree again for it.
                m_treeRevision = m_session.catalog().tree().revision();
            }));
    connect(TreeView1, &QTreeView::collapsed, this, Guarded(m_dialogs, [this](const QModelIndex &index) {
                if (!m_syncing)
                    m_session.catalog().tree().setExpanded(static_cast<std::int32_t>(index.internalId()), false);
                m_treeRevision = m_session.catalog().tree().revision();
            }));

    // The function captures this window and must not be called once the window is gone.
    catalog.setDocumentOpener([this](std::int32_t item) { openDocument(item); });
}

// The result list with its switch above it: titles alone, as always, or with where each
// document stands and a line of its text around the words found.
QWidget *TRubForm::buildResultsPage()
{
    // Called by the constructor once ListView1 and m_resultModel exist, since it uses both. Adding
    // the view to the layout makes the page its parent.
    auto *page = new QWidget;
    auto *rows = new QVBoxLayout(page);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    ShowSnippets = new QCheckBox(QStringLiteral("с текстом"));
    ShowSnippets->setObjectName(QStringLiteral("ShowSnippets"));
    ShowSnippets->setToolTip(QStringLiteral("Под названием — раздел каталога, строка текста документа с найденными "
                                            "словами и число совпадений"));
    const QFont small = SmallerFont(ShowSnippets->font());
    ShowSnippets->setFont(small);
    // The box is set before its signal is connected, so reading the setting does not write it
    // back; the model therefore has to be told by hand on the next line.
    ShowSnippets->setChecked(ReaderSettings().showSnippets());
    m_resultModel->setDetailed(ShowSnippets->isChecked());
    connect(ShowSnippets, &QCheckBox::toggled, this, [this](bool on) {
        ReaderSettings().setShowSnippets(on);
        m_resultModel->setDetailed(on);
    });
    ResultOrder = new QComboBox;
    ResultOrder->setObjectName(QStringLiteral("ResultOrder"));
    ResultOrder->setAccessibleName(QStringLiteral("Порядок найденного"));
    // The positions matter: ResultOrderChange() takes index 1 for relevance and any other for
    // title.
    ResultOrder->addItems({QStringLiteral("по названию"), QStringLiteral("по значимости")});
    ResultOrder->setFont(small);
    const bool relevance = ReaderSettings().resultsByRelevance();
    ResultOrder->setCurrentIndex(relevance ? 1 : 0);
    // Only the order is noted here; ResultOrderChange() also rearranges the results.
    m_session.main().setResultOrder(relevance ? model::MainState::Order::Relevance : model::MainState::Order::Title);
    connect(ResultOrder, &QComboBox::currentIndexChanged, this, Guarded(m_dialogs, this, &TRubForm::ResultOrderChange));
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(4, 1, 4, 1);
    bar->addWidget(ShowSnippets);
    bar->addStretch(1);
    bar->addWidget(ResultOrder);
    rows->addLayout(bar);
    rows->addWidget(ListView1, 1);
    return page;
}

void TRubForm::ResultOrderChange(int index)
{
    const bool relevance = index == 1;
    ReaderSettings().setResultsByRelevance(relevance);
    ViewRefresh refresh(m_events);
    // ReorderResults() is handed no order, only the session through its context, so the new one
    // must be stored first.
    m_session.main().setResultOrder(relevance ? model::MainState::Order::Relevance : model::MainState::Order::Title);
    search::SearchContext ctx(m_session, m_dialogs);
    search::ReorderResults(ctx);
}

// The tab of the result list says how many documents it holds.
void TRubForm::syncResultsTab()
{
    // Twelve documents give "Найдено: 12"; an empty list gets the label with no number.
    const std::int32_t count = m_session.catalog().ResultCount();
    RubSP->setTabText(resultsPageIndex(),
                      count > 0 ? QStringLiteral("&Найдено: %1").arg(count) : QStringLiteral("&Найдено:"));
    // How «по значимости» ordered this list, when it could not use the frequencies.
    ResultOrder->setToolTip(m_session.main().LastRanking() == model::MainState::Ranking::WordsHeld
                                ? QStringLiteral("По числу найденных слов в документе: в библиотеке нет файла "
                                                 "частот index/Dict.freq (соберите её заново)")
                                : QStringLiteral("По названию или сначала самые значимые документы (BM25)"));
}

void TRubForm::FormCreate()
{
    SetOuterGeometry(this, ScreenLayout::rubWindow(ScreenMetrics::primary()));
    try {
        m_session.LoadCatalog();
    } catch (...) {
        // When loading fails the widgets are still brought into line with whatever the catalog now
        // holds, and the same error then goes on to the caller.
        syncView();
        throw;
    }
    syncView();
}

void TRubForm::openDocument(std::int32_t item)
{
    // The viewer opens it as any navigation; it is neither shown nor raised.
    emit m_events.documentChosen(std::string(m_session.catalog().GetRubItem(item).Path));
}

void TRubForm::syncView()
{
    const model::CatalogModel &catalog = m_session.catalog();
    // Switching the page, selecting and expanding below send the signals the user's own actions
    // send. The handlers look at this flag, so the catalog's state is not reported back to it as a
    // new choice.
    m_syncing = true;
    // Kept in a variable because the stored revision is overwritten at once, while the layout at
    // the end still needs the answer.
    const bool newResults = m_resultsRevision != catalog.results().revision();
    if (newResults) {
        m_resultsRevision = catalog.results().revision();
        // Comes before the model's sync(): rows asked for after that must get snippets for the new
        // search, not those left from the previous one.
        m_details->reset();
        syncResultsTab();
    }
    m_resultModel->sync();
    syncTree();
    // The page and the status text share the catalog's revision. While it stands still, the page
    // the user is on is left alone.
    if (m_catalogRevision != catalog.revision()) {
        m_catalogRevision = catalog.revision();
        RubSP->setCurrentIndex(catalog.page() == model::CatalogModel::Page::Tree ? treePageIndex()
                                                                                 : resultsPageIndex());
        StatusBar1->setText(browser::ToQString(catalog.statusText()));
    }
    // New rows laid out now, scroll bar and all, reach the screen in one paint; left to the
    // view's own timer they took three (the page, the rows, the scroll bar).
    if (newResults && ListView1->isVisible())
        ListView1->doItemsLayout();
    m_syncing = false;
}

void TRubForm::syncTree()
{
    const model::CatalogTree &tree = m_session.catalog().tree();
    if (m_treeRevision == tree.revision())
        return;
    if (m_treeModel->rowCount() != (tree.nodeCount() > 0 ? 1 : 0))
        m_treeModel->rebuild();
    // Keeps the fully collapsed state in between from being painted.
    TreeView1->setUpdatesEnabled(false);
    // The tree's own list decides what is open: everything is closed first, so a node missing from
    // that list does not stay expanded.
    TreeView1->collapseAll();
    for (const std::int32_t node : tree.expandedNodes())
        TreeView1->expand(m_treeModel->indexOf(node));
    const std::int32_t selected = tree.selected();
    // A node the user clicked was already noted by TreeView1Change(), so this is true only for a
    // selection made elsewhere.
    const bool moved = selected != m_shownSelection;
    if (moved) {
        m_treeModel->selectionMoved(m_shownSelection, selected);
        m_shownSelection = selected;
        const QModelIndex index = m_treeModel->indexOf(selected);
        TreeView1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    }
    TreeView1->setUpdatesEnabled(true);
    // Scrolling to a node expands its parents, so only a newly selected node is scrolled to.
    if (moved && selected >= 0)
        TreeView1->scrollTo(m_treeModel->indexOf(selected));
    m_treeRevision = tree.revision();
}

void TRubForm::RubSPChange(int page)
{
    // A switch made by syncView() came from the catalog and need not be told to it.
    if (m_syncing)
        return;
    ViewRefresh refresh(m_events);
    m_session.catalog().RubSPChange(page == treePageIndex() ? model::CatalogModel::Page::Tree
                                                            : model::CatalogModel::Page::Results);
}

void TRubForm::TreeView1Change(const QModelIndex &current)
{
    if (m_syncing || !current.isValid())
        return;
    ViewRefresh refresh(m_events);
    model::CatalogModel &catalog = m_session.catalog();
    const auto node = static_cast<std::int32_t>(current.internalId());
    // When the tree does not accept the node as a new selection, nothing else happens.
    if (catalog.tree().selectNode(node)) {
        m_treeModel->selectionMoved(m_shownSelection, node);
        m_shownSelection = node;
        // Read before the catalog's handler runs. If that handler changes the tree further, the
        // revision moves past this value and the next syncTree() picks the change up; read
        // afterwards, the change would be missed.
        m_treeRevision = catalog.tree().revision();
        catalog.TreeView1Change(node);
    }
}

void TRubForm::ListView1SelectItem(const QItemSelection &selected, const QItemSelection &deselected)
{
    if (m_syncing)
        return;
    // A row that loses the selection opens its document too, before the row that gains it.
    for (const QItemSelection *change : {&deselected, &selected}) {
        // The list has one column, so a row comes up once in each change, and its number is its
        // position in the results.
        for (const QModelIndex &index : change->indexes())
            m_session.catalog().ListView1SelectItem(index.row());
    }
}

void TRubForm::hoverSelect()
{
    // The pointer may have moved off the rows, or the hovered row may no longer exist.
    if (!m_hovered.isValid())
        return;
    // select() leaves the keyboard's current row where it is, and its selectionChanged signal
    // leads to ListView1SelectItem() just as a click does.
    ListView1->selectionModel()->select(m_hovered, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool TRubForm::eventFilter(QObject *watched, QEvent *event)
{
    // Leaving the list altogether sends no viewportEntered, so the timer is stopped here too;
    // otherwise a row would be selected after the pointer had gone. The event still goes on to the
    // base class.
    if (watched == ListView1->viewport() && event->type() == QEvent::Leave) {
        m_hoverTimer->stop();
        ListView1->viewport()->unsetCursor();
    }
    return QWidget::eventFilter(watched, event);
}

void TRubForm::closeEvent(QCloseEvent *event)
{
    // Closing only hides the window, so its models, selection and open nodes are still there when
    // it is shown again.
    event->ignore();
    hide();
}

} // namespace lexarium::ui
