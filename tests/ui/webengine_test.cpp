#include "ui_support.h"

#include "browser/webengine_browser.h"
#include "ui/main_win.h"
#include "ui/navigator.h"
#include "ui/rub.h"
#include "ui/startup.h"

#include "../core/test_support.h"

#include <QButtonGroup>
#include <QDesktopServices>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>

using namespace lexarium;

namespace {

constexpr int kLoadTimeout = 30000;

ui::BrowserFactory realBrowser()
{
    return [](QWidget *parent, const data::LibraryFolder &library) -> browser::WebBrowser * {
        return new browser::WebEngineBrowser(parent, library);
    };
}

QString libraryUrl(const char *relative)
{
    return QStringLiteral("file://") + QString::fromStdString(std::filesystem::canonical(test::lawLibrary()).string()) +
           QLatin1Char('/') + QString::fromLatin1(relative);
}

QString runScript(browser::WebBrowser &browser, const QString &script)
{
    QWebEnginePage *page = qobject_cast<QWebEngineView *>(browser.widget())->page();
    QString result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant &value) {
        result = value.toString();
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, kLoadTimeout))
        qWarning("the script did not finish");
    return result;
}

class UrlCatcher final : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace

// The viewer and the whole program with the real Qt WebEngine.
class WebEngineTest final : public QObject
{
    Q_OBJECT

private slots:
    void init() { test::dialogs().clear(); }

    void viewer_showsPagesTitlesHistoryAndButtonStates()
    {
        ui::TNavigatorForm viewer(data::LibraryFolder(test::lawLibrary()), realBrowser());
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

    void viewer_libraryPagesReadNothingOutsideTheirLibrary()
    {
        test::TempLibrary outside;
        QImage picture(4, 3, QImage::Format_RGB32);
        picture.fill(Qt::red);
        outside.write("secret.txt", "SECRET");
        outside.write("secret.htm", "<script>parent.postMessage('secret', '*')</script>SECRET");
        QVERIFY(picture.save(QString::fromStdString(outside.path() + "/secret.png")));
        test::TempLibrary lib;
        // A page that tries every way a page has of reading a local file outside its library,
        // beside the ways it uses its own pictures, style sheets, scripts and frames.
        std::ifstream in(std::string(LEXARIUM_FIXTURES) + "/guarded/index.html");
        std::string page{std::istreambuf_iterator<char>(in), {}};
        for (std::size_t at; (at = page.find("OUT/")) != std::string::npos;)
            page.replace(at, 3, "file://" + outside.path());
        lib.write("index.html", page);
        lib.write("inner.htm", "<script>parent.postMessage('inner', '*')</script>");
        lib.write("s.css", "body { color: rgb(1, 2, 3); }");
        lib.write("s.js", "var ownScript = 1;");
        QVERIFY(picture.save(QString::fromStdString(lib.path() + "/p.png")));
        std::filesystem::create_symlink(outside.path() + "/secret.png", lib.path() + "/out.png");
        std::filesystem::create_symlink(outside.path() + "/secret.htm", lib.path() + "/outpage.htm");
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");

        ui::TNavigatorForm viewer(data::LibraryFolder(lib.path()), realBrowser());
        viewer.resize(800, 600);
        viewer.show();
        viewer.FormCreate();
        QTRY_COMPARE_WITH_TIMEOUT(viewer.windowTitle(), QStringLiteral("Guarded"), kLoadTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(runScript(viewer.WebBrowser1(), QStringLiteral("String(results.done)")),
                                  QStringLiteral("true"), kLoadTimeout);
        const QJsonObject results =
            QJsonDocument::fromJson(runScript(viewer.WebBrowser1(), QStringLiteral("JSON.stringify(results)")).toUtf8())
                .object();
        // The library's own picture, style sheet, script and frame work.
        QCOMPARE(results[QStringLiteral("ownImage")].toInt(), 4);
        QCOMPARE(results[QStringLiteral("color")].toString(), QStringLiteral("rgb(1, 2, 3)"));
        QCOMPARE(results[QStringLiteral("script")].toString(), QStringLiteral("number"));
        QVERIFY(results[QStringLiteral("messages")].toVariant().toStringList().contains(QStringLiteral("inner")));
        // Nothing outside it is read: not by fetch, XHR, picture or frame, not through a link.
        QCOMPARE(results[QStringLiteral("fetch")].toString(), QStringLiteral("blocked"));
        QVERIFY(!results[QStringLiteral("xhr")].toString().contains(QStringLiteral("SECRET")));
        QCOMPARE(results[QStringLiteral("outImage")].toInt(), 0);
        QCOMPARE(results[QStringLiteral("outLinkImage")].toInt(), 0);
        QVERIFY(!results[QStringLiteral("messages")].toVariant().toStringList().contains(QStringLiteral("secret")));

        // The page cannot take the viewer out of the library either.
        runScript(viewer.WebBrowser1(), QStringLiteral("location.href = 'file://%1/secret.htm'; 'ok'")
                                            .arg(QString::fromStdString(outside.path())));
        QTRY_VERIFY_WITH_TIMEOUT(viewer.StatusBar1->text().contains(QStringLiteral("вне библиотеки")), kLoadTimeout);
        QCOMPARE(viewer.windowTitle(), QStringLiteral("Guarded"));

        // A link to the web opens in the user's browser, not in the viewer.
        runScript(viewer.WebBrowser1(), QStringLiteral("document.getElementById('web').click(); 'ok'"));
        QTRY_COMPARE_WITH_TIMEOUT(catcher.opened.size(), 1, kLoadTimeout);
        QCOMPARE(catcher.opened.first(), QUrl(QStringLiteral("https://example.org/page")));
        QCOMPARE(viewer.windowTitle(), QStringLiteral("Guarded"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

        // A catalog path that climbs out is refused in the status bar.
        viewer.OpenLibraryPage("..\\..\\etc\\passwd");
        QVERIFY(viewer.StatusBar1->text().contains(QStringLiteral("за пределы библиотеки")));
    }

    void viewer_opensALibraryWhoseFolderNameIsNotInCodePage1251()
    {
        test::TempLibrary parent;
        parent.write("café-lib/index.html", "<title>Кафе</title>");
        ui::TNavigatorForm viewer(data::LibraryFolder(parent.path() + "/café-lib"), realBrowser());
        viewer.resize(800, 600);
        viewer.show();
        viewer.FormCreate();
        QTRY_COMPARE_WITH_TIMEOUT(viewer.windowTitle(), QStringLiteral("Кафе"), kLoadTimeout);
    }

    void program_searchAndChooseARow_showsTheDocument()
    {
        ui::Program program(test::lawLibrary(), test::dialogs(), realBrowser());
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
