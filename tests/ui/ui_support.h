#pragma once

#include "../core/test_support.h"

#include "browser/compositing.h"
#include "browser/text_bridge.h"
#include "browser/web_browser.h"
#include "data/codepage.h"
#include "data/error.h"
#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/startup.h"
#include "ui/windows.h"

#include <QAbstractItemView>
#include <QImage>
#include <QSet>
#include <QSettings>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace lexarium::test {

inline QString qs(const std::string &cp1251) { return browser::ToQString(cp1251); }

// Message and error boxes that record their texts (UTF-8) instead of waiting for a click.
class RecordingDialogs final : public ui::Dialogs
{
public:
    void ShowMessageBox(std::string_view text) override { messages.push_back(data::Cp1251ToUtf8(text)); }
    void ShowErrorBox(std::string_view message) override
    {
        errors.push_back(data::Cp1251ToUtf8(data::ErrorBoxText(message)));
    }
    bool OfferLibraryChooser(const QString &text, bool libraryOpen) override
    {
        offers.push_back(text);
        offersWhileOpen.push_back(libraryOpen);
        return !chosenFolders.empty();
    }
    QString EditText(const QString &, const QString &, const QString &text) override
    {
        edited.push_back(text);
        if (editAnswers.empty())
            return text;
        const QString answer = editAnswers.front();
        editAnswers.erase(editAnswers.begin());
        return answer;
    }
    QString ChooseLibraryFolder(const QString &) override
    {
        if (chosenFolders.empty())
            return {};
        const QString folder = chosenFolders.front();
        chosenFolders.erase(chosenFolders.begin());
        return folder;
    }
    void clear()
    {
        messages.clear();
        errors.clear();
        offers.clear();
        offersWhileOpen.clear();
        chosenFolders.clear();
        edited.clear();
        editAnswers.clear();
    }
    std::vector<QString> offers;
    std::vector<bool> offersWhileOpen;
    std::vector<QString> edited;        // the texts offered for editing
    std::vector<QString> editAnswers;   // what the editing answers, in turn; else the text as offered
    std::vector<QString> chosenFolders; // what the folder chooser answers, in turn
    std::vector<std::string> messages;
    std::vector<std::string> errors;
};

// A browser that records what it is told and reports what a test makes it report.
class FakeBrowser final : public browser::WebBrowser
{
public:
    explicit FakeBrowser(QWidget *parent) : WebBrowser(parent), m_widget(new QWidget(parent)) {}

    QWidget *widget() override { return m_widget; }
    void Navigate(const std::string &target) override { navigations.push_back(target); }
    void GoBack() override { calls.push_back("back"); }
    void GoForward() override { calls.push_back("forward"); }
    void Refresh() override { calls.push_back("refresh"); }
    void Stop() override { calls.push_back("stop"); }
    void ExecWB(int command, int options) override
    {
        calls.push_back("print " + std::to_string(command) + " " + std::to_string(options));
        throw data::Error("The printer is not ready");
    }
    bool Busy() const override { return busy; }
    double ZoomFactor() const override { return zoom; }
    void SetZoomFactor(double factor) override { zoom = factor; }
    void StepHighlight(bool backward) override { calls.push_back(backward ? "highlight back" : "highlight next"); }
    std::vector<HistoryEntry> BackEntries() const override { return back; }
    std::vector<HistoryEntry> ForwardEntries() const override { return forward; }
    void GoHistory(int steps) override { calls.push_back("history " + std::to_string(steps)); }
    std::string LocationURL() const override { return location; }
    bool PageDrawPending() const override { return drawPending; }

    void reportNavigation(const std::string &url) { emit BeforeNavigate2(url); }
    // A page shown, as after a link: its address is the location from now on.
    void reportPageShown(const std::string &url)
    {
        location = url;
        emit PageShown(url);
    }
    void reportCommandState(int command, bool enable) { emit CommandStateChange(command, enable); }
    void reportTitle(const std::string &title) { emit TitleChange(title); }
    void reportStatus(const std::string &text) { emit StatusTextChange(text); }
    // The renderer's first frame since the page loaded.
    void reportDrawn()
    {
        drawPending = false;
        emit PageDrawn();
    }

    std::vector<std::string> navigations;
    std::vector<std::string> calls;
    std::vector<HistoryEntry> back;
    std::vector<HistoryEntry> forward;
    std::string location;
    double zoom = 1.0;
    bool busy = false;
    bool drawPending = false;

private:
    QWidget *m_widget;
};

// Collects the fake browsers a program makes, in the order made.
struct FakeBrowsers {
    std::vector<FakeBrowser *> made;
    ui::BrowserFactory factory()
    {
        return [this](QWidget *parent, const data::LibraryFolder &) -> browser::WebBrowser * {
            auto *browser = new FakeBrowser(parent);
            made.push_back(browser);
            return browser;
        };
    }
};

// Types text key by key; QTest's own typing knows Latin keys only.
inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Selects one row of the result list, as a click does.
inline void selectRow(QAbstractItemView *list, int row)
{
    list->selectionModel()->select(list->model()->index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// What the program remembers between runs, forgotten: each test starts as a first run.
inline void forgetSettings() { QSettings(QStringLiteral("Lexarium"), QStringLiteral("lexarium")).clear(); }

inline std::string lawLibrary() { return std::string(LEXARIUM_FIXTURES) + "/law"; }

// How many colours a picture has, sampled every fourth pixel: many for a window drawn, one
// or two for a flat fill.
inline int colours(const QImage &image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            seen.insert(image.pixel(x, y));
    return static_cast<int>(seen.size());
}

inline RecordingDialogs &dialogs()
{
    static RecordingDialogs recorder;
    return recorder;
}

} // namespace lexarium::test

// A QtTest main on the program's own application object, so that errors that end an
// event handler reach the (recording) error box as they do in the program.
#define LEXARIUM_QTEST_MAIN(TestClass)                                                                                 \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        lexarium::browser::Compositing compositing; /* pages drawn as the program draws them */                        \
        lexarium::ui::UseOneRendererProcess();                                                                         \
        QStandardPaths::setTestModeEnabled(true); /* settings of their own, not the user's */                          \
        lexarium::test::forgetSettings();                                                                              \
        lexarium::ui::Application app(argc, argv, lexarium::test::dialogs());                                          \
        compositing.applicationMade();                                                                                 \
        QApplication::setApplicationName(lexarium::ui::ApplicationTitle());                                            \
        lexarium::ui::SpeakRussian(app);                                                                               \
        lexarium::ui::icons::UseIconTheme();                                                                           \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
