#pragma once

#include "model/message_boxes.h"

#include <QString>
#include <string_view>

class QWidget;

namespace lexarium::ui {

// The application's title: the caption of every message box and of the error box.
QString ApplicationTitle();

// The plain message box and the standard error box. Tests put a recorder in their place.
class Dialogs : public model::MessageBoxes
{
public:
    // Shows the standard error box for an error message (code page 1251).
    virtual void ShowErrorBox(std::string_view message) = 0;
    // Says why no library can be opened and offers to choose one; true when the user will.
    // With a library open, declining only cancels; without one, it ends the program.
    virtual bool OfferLibraryChooser(const QString &text, bool libraryOpen) = 0;
    // A line of text the user edits; an empty text when they cancel.
    virtual QString EditText(const QString &caption, const QString &label, const QString &text) = 0;
    // The folder chooser; an empty text when the user cancels.
    virtual QString ChooseLibraryFolder(const QString &start) = 0;
};

class QtDialogs final : public Dialogs
{
public:
    void ShowMessageBox(std::string_view text) override;
    void ShowErrorBox(std::string_view message) override;
    bool OfferLibraryChooser(const QString &text, bool libraryOpen) override;
    QString EditText(const QString &caption, const QString &label, const QString &text) override;
    QString ChooseLibraryFolder(const QString &start) override;
};

// Runs a handler: an error ends it and is shown in the error box; the window keeps what the
// handler set up before the error. Nothing is thrown into Qt's signal code or event loop.
template <typename F> void RunHandler(Dialogs &dialogs, F &&handler);

// A slot for connect(): the handler run through RunHandler, at its own edge.
template <typename Object, typename... Args>
auto Guarded(Dialogs &dialogs, Object *object, void (Object::*handler)(Args...));
template <typename Handler> auto Guarded(Dialogs &dialogs, Handler handler);

} // namespace lexarium::ui

#include "data/error.h"

#include <concepts>
#include <exception>

template <typename Object, typename... Args>
auto lexarium::ui::Guarded(Dialogs &dialogs, Object *object, void (Object::*handler)(Args...))
{
    return [&dialogs, object, handler](Args... args) { RunHandler(dialogs, [&] { (object->*handler)(args...); }); };
}

template <typename Handler> auto lexarium::ui::Guarded(Dialogs &dialogs, Handler handler)
{
    // Constrained, so that connect() can tell how many of a signal's arguments it takes.
    return [&dialogs, handler ](auto &&...args) requires std::invocable<const Handler &, decltype(args)...>
    {
        RunHandler(dialogs, [&] { handler(args...); });
    };
}

template <typename F> void lexarium::ui::RunHandler(Dialogs &dialogs, F &&handler)
{
    try {
        handler();
    } catch (const data::Error &error) {
        dialogs.ShowErrorBox(error.message());
    } catch (const std::exception &error) {
        dialogs.ShowErrorBox(error.what());
    }
}
