#pragma once

#include <QObject>
#include <string>
#include <vector>

class QWidget;

namespace lexarium::browser {

// The embedded HTML browser as the windows use it. Texts are code page 1251 both ways.
class WebBrowser : public QObject
{
    Q_OBJECT

public:
    enum Command { CommandStateMayHaveChanged = -1, CommandForward = 1, CommandBack = 2 };
    static constexpr int PrintCommand = 6;

    using QObject::QObject;
    ~WebBrowser() override = default;

    virtual QWidget *widget() = 0;

    // `target` is a full local path or a URL.
    virtual void Navigate(const std::string &target) = 0;
    virtual void GoBack() = 0;
    virtual void GoForward() = 0;
    virtual void Refresh() = 0;
    virtual void Stop() = 0;
    virtual void ExecWB(int command, int options) = 0;
    virtual bool Busy() const = 0;

    // Beyond the component's own operations: what a reader expects of a viewer.
    // Finds `text` in the page, the next match or the one before; FindResult reports.
    virtual void Find(const std::string &text, bool backward) { (void)text, (void)backward; }
    virtual double ZoomFactor() const { return 1.0; }
    virtual void SetZoomFactor(double factor) { (void)factor; }
    // The words to mark in the page that `url` loads next: whole words, or fragments
    // wherever they stand; letter case is ignored and Ё and Е are one letter.
    virtual void HighlightNext(const std::string &url, const std::vector<std::string> &words, bool fragments)
    {
        (void)url, (void)words, (void)fragments;
    }
    // Moves to the next (or previous) marked word of the page.
    virtual void StepHighlight(bool backward) { (void)backward; }
    // Writes the page to a PDF file (a UTF-8 path) with its text; PdfSaved reports.
    virtual void SaveAsPdf(const std::string &path) { (void)path; }

    // One page of the way back and forward.
    struct HistoryEntry {
        std::string title;
        std::string url;
    };
    // The pages before the shown one, the nearest first, or after it.
    virtual std::vector<HistoryEntry> BackEntries() const { return {}; }
    virtual std::vector<HistoryEntry> ForwardEntries() const { return {}; }
    // Goes `steps` pages back (negative) or forward.
    virtual void GoHistory(int steps) { (void)steps; }
    // The address of the page shown, "" before the first.
    virtual std::string LocationURL() const { return {}; }
    // Whether the page last asked for is still to be drawn: no frame has shown it yet (a
    // view's first page), or none has been drawn since it loaded (a later one). PageDrawn
    // follows.
    virtual bool PageDrawPending() const { return false; }

signals:
    void StatusTextChange(const std::string &text);
    void TitleChange(const std::string &text);
    void CommandStateChange(int command, bool enable);
    // A navigation of the page or of one of its frames is about to begin.
    void BeforeNavigate2(const std::string &url);
    // The page has finished loading, its frames included.
    void DocumentComplete();
    // Match `active` of `count` (0 of 0: none).
    void FindResult(int active, int count);
    void PdfSaved(const std::string &path, bool ok);
    // The page shown is another one now: a link, Back, Forward or a navigation (its address).
    void PageShown(const std::string &url);
    // The reader turned the wheel with Ctrl held: larger (`steps` > 0) or smaller.
    void ZoomStepped(int steps);
    // The reader asked the page's menu to search the library for the selected text.
    void SearchAsked(const std::string &text);
    // The page last asked for has been drawn (PageDrawPending is over).
    void PageDrawn();
};

} // namespace lexarium::browser
