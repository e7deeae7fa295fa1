#include "ui_support.h"

#include "browser/webengine_browser.h"
#include "ui/main_win.h"
#include "ui/navigator.h"
#include "ui/rub.h"
#include "ui/startup.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>

using namespace lexarium;

namespace {

constexpr int kLoadTimeout = 30000;

ui::BrowserFactory realBrowser(const std::string &library)
{
    return [library](QWidget *parent) -> browser::WebBrowser * {
        return new browser::WebEngineBrowser(parent, data::LibraryFolder(library));
    };
}

QString libraryUrl(const char *relative)
{
    return QStringLiteral("file://") + QString::fromStdString(std::filesystem::canonical(test::lawLibrary()).string()) +
           QLatin1Char('/') + QString::fromLatin1(relative);
}

} // namespace

// The viewer and the whole program with the real Qt WebEngine.
class WebEngineTest final : public QObject
{
    Q_OBJECT

private slots:
    void init() { test::dialogs().clear(); }

    void viewer_showsPagesTitlesHistoryAndButtonStates()
    {
        ui::TNavigatorForm viewer(data::LibraryFolder(test::lawLibrary()), realBrowser(test::lawLibrary()));
        viewer.resize(800, 600);
        viewer.show();
        viewer.FormCreate();
        // The home page declares no character set and is read as code page 1251.
        QTRY_COMPARE_WITH_TIMEOUT(viewer.windowTitle(), QStringLiteral("Библиотека законов"), kLoadTimeout);
        QCOMPARE(viewer.ComboBoxEx1->itemText(0), libraryUrl("index.html"));
        QTRY_VERIFY_WITH_TIMEOUT(!viewer.StopCtrl->isEnabled(), kLoadTimeout);
        QVERIFY(!viewer.BackCtrl->isEnabled());
        QVERIFY(!viewer.StatusBar1->text().isEmpty());

        viewer.WebBrowser1().Navigate(browser::FromQString(libraryUrl("docs/frames.htm")));
        QTRY_COMPARE_WITH_TIMEOUT(viewer.windowTitle(), QStringLiteral("Авторское право"), kLoadTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(viewer.ComboBoxEx1->count(), 4, kLoadTimeout);
        QCOMPARE(viewer.ComboBoxEx1->itemText(1), libraryUrl("docs/frames.htm"));
        QStringList frames{viewer.ComboBoxEx1->itemText(2), viewer.ComboBoxEx1->itemText(3)};
        frames.sort();
        QCOMPARE(frames, (QStringList{libraryUrl("docs/left.htm"), libraryUrl("docs/right.htm")}));
        QTRY_VERIFY_WITH_TIMEOUT(viewer.BackCtrl->isEnabled(), kLoadTimeout);

        QTest::mouseClick(viewer.BackCtrl, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(viewer.windowTitle(), QStringLiteral("Библиотека законов"), kLoadTimeout);
        QCOMPARE(viewer.ComboBoxEx1->currentIndex(), 0); // going back selects the old entry
        QCOMPARE(viewer.ComboBoxEx1->count(), 4);
        QTRY_VERIFY_WITH_TIMEOUT(viewer.FrwrdCtrl->isEnabled(), kLoadTimeout);
    }

    void program_searchAndChooseARow_showsTheDocument()
    {
        ui::Program program(test::lawLibrary(), test::dialogs(), realBrowser(test::lawLibrary()));
        const ui::Windows &w = program.windows();
        w.MainForm->show();
        QApplication::setActiveWindow(w.MainForm);
        test::typeText(w.MainForm->Edit1, QStringLiteral("налог"));
        QTest::keyClick(w.MainForm->Edit1, Qt::Key_P, Qt::ControlModifier);
        QTableView *rows = w.RubForm->ListView1;
        QCOMPARE(rows->model()->rowCount(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(w.NavigatorForm->windowTitle(), QStringLiteral("Библиотека законов"), kLoadTimeout);
        rows->selectRow(0);
        QTRY_COMPARE_WITH_TIMEOUT(w.NavigatorForm->windowTitle(), QStringLiteral("Закон о налогах"), kLoadTimeout);
        QVERIFY(test::dialogs().errors.empty());
    }
};

LEXARIUM_QTEST_MAIN(WebEngineTest)
#include "webengine_test.moc"
