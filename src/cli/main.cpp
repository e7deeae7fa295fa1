// lexarium-cli: the search logic of the desktop program, run from a terminal or a script.

#include "ask.h"
#include "report.h"

#include "data/codepage.h"
#include "publish/publishing.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <limits>
#include <sstream>
#include <unistd.h>

namespace {

using namespace lexarium;

// Printed to standard output when help is asked for, and to standard error with status 2 when no
// command is given.
const char *const kOverview =
    "lexarium-cli: the search of the Lexarium library reader, from a terminal or a script.\n"
    "\n"
    "Commands (each with --help):\n"
    "  search  run a search as the main window does\n"
    "          lexarium-cli search --library ~/law --type logical 'налог & суд'\n"
    "  lookup  the index window's word list after typing TEXT\n"
    "          lexarium-cli lookup --library ~/law нал\n"
    "  word    the documents of one word of the index\n"
    "          lexarium-cli word --library ~/law налог\n"
    "  build   make a library of a folder of HTML pages and books\n"
    "          lexarium-cli build ~/site ~/law-library --title 'Законы'\n"
    "  check   report every problem of a library\n"
    "          lexarium-cli check --library ~/law-library\n"
    "  help    this list\n"
    "\n"
    "--version prints the version. Exit status: 0 no error box, 1 an error box, 2 a usage error.\n";

const char *const kQuerySyntax =
    "\nQueries (--scope text, the word index):\n"
    "  --type exact    one whole word, in any letter case: налог\n"
    "  --type mask     every word that holds the fragment: нало finds НАЛОГ, НАЛОГОВЫЙ\n"
    "  --type logical  words joined by & (and), | (or), \\ (not), read strictly from left to\n"
    "                  right, no brackets: налог & суд \\ право. Blanks, digits and other\n"
    "                  signs drop out of a word.\n"
    "  --forms         exact and logical: each word also finds its other forms (налог: налога,\n"
    "                  налогов), by Snowball stems, Russian or English.\n"
    "Ё and Е are one letter where the index has no Ё. --scope title and --scope section look\n"
    "for the text inside the titles of documents and of sections.\n";

// Shared by search, lookup and word. One object is enough because the parser accepts at most one
// command per run, and a value set here stands when its option is not given.
struct Options {
    std::string library = ".";
    std::string scope = "text";
    std::string type = "exact";
    std::string encoding = "utf-8";
    bool json = false;
    bool forms = false;
    bool snippets = false;
    std::string order = "title";
    // Empty means no limit, which differs from 0: --rows 0 lists no rows.
    std::optional<std::size_t> rows;
    std::size_t offset = 0;
    // The bytes as typed; main converts them to code page 1251 before they reach a question.
    std::string text;
};

// Not derived from std::exception, so it needs its own catch clause in main, where it ends the
// program with status 2 like a parse error.
struct UsageError {
    std::string message;
};

// The parser keeps references to the fields of `options` and writes them during parsing, so that
// object must live until parsing is done. A name without dashes, as in `textName`, makes a
// positional argument.
void addCommonOptions(CLI::App &command, Options &options, const char *textName, const char *textHelp)
{
    command.add_option("--library", options.library, "the library folder (default: the current folder)");
    command.add_flag("--json", options.json, "print one JSON object");
    command.add_option("--encoding", options.encoding, "how the arguments are written")
        ->check(CLI::IsMember({"utf-8", "cp1251"}));
    command.add_option(textName, options.text, textHelp)->required();
}

// With cp1251 the bytes pass through untouched. Otherwise the whole text converts or the command
// is refused, so a query is never searched with characters missing: налог goes from 10 bytes of
// UTF-8 to 5.
std::string toCp1251(const std::string &text, const std::string &encoding)
{
    if (encoding == "cp1251")
        return text;
    auto converted = data::Utf8ToCp1251(text);
    if (!converted)
        throw UsageError{"the text \"" + text + "\" holds a character that code page 1251 cannot hold"};
    return *converted;
}

// A message for the terminal on one line: line ends become blanks, and what the terminal
// would act on or cannot show (control characters, bytes that are not UTF-8) is written as
// \xNN, whatever the user typed.
std::string oneLine(std::string_view text)
{
    std::string line;
    std::size_t i = 0;
    const auto escape = [&](unsigned char byte) {
        // Room for the backslash, the x, two hex digits and the closing zero; an unsigned byte
        // never needs a third digit.
        char code[5];
        std::snprintf(code, sizeof code, "\\x%02X", byte);
        line += code;
    };
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\r') {
            line += ' ';
            ++i;
            continue;
        }
        // This takes in the tab and the escape character, which come out as \x09 and \x1B. Line
        // ends were dealt with above.
        if (c < 0x20 || c == 0x7F) {
            escape(c);
            ++i;
            continue;
        }
        // The lead byte tells how long the UTF-8 sequence claims to be. A continuation byte
        // without a lead, or a byte from 0xF8 up, gives 0 and ends in the escape branch.
        const std::size_t length = c < 0x80             ? 1
                                   : (c & 0xE0) == 0xC0 ? 2
                                   : (c & 0xF0) == 0xE0 ? 3
                                   : (c & 0xF8) == 0xF0 ? 4
                                                        : 0;
        // Near the end of the text substr returns fewer bytes than asked for, which the size
        // comparison below catches. A sequence is copied only when it is complete, converts to
        // exactly one byte and has proper continuation bytes: D0 BD (н) is kept, while a lone D0
        // at the end becomes \xD0.
        const std::string_view sequence = text.substr(i, length);
        if (length > 1 && sequence.size() == length && data::Utf8ToCp1251Lossy(sequence).size() == 1 &&
            std::all_of(sequence.begin() + 1, sequence.end(), [](char b) { return (b & 0xC0) == 0x80; }) &&
            !(c == 0xC2 && static_cast<unsigned char>(sequence[1]) < 0xA0)) { // C1 controls
            line += sequence;
            i += length;
        } else if (length == 1) {
            line += static_cast<char>(c);
            ++i;
        } else {
            // Just one byte is consumed, so the bytes after a broken lead are judged afresh and
            // readable text behind it is not swallowed.
            escape(c);
            ++i;
        }
    }
    // A message that ended in line breaks now ends in blanks, which are dropped along with any
    // others there.
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

// The arguments of the build command. They are kept apart from Options because they are file names
// and a title that are not converted to code page 1251.
struct PublishOptions {
    std::string source;
    std::string library;
    std::string title;
    bool force = false;
    // 1 GiB in bytes, the default that the help of --memory names.
    std::size_t memory = std::size_t{1} << 30;
};

// Redraws one line in place: the carriage return goes back to its start and no line feed follows
// until the end. `done` must not exceed `total`, or the width of the blank part would turn
// negative.
void drawProgress(std::size_t done, std::size_t total)
{
    constexpr int kWidth = 40;
    // An empty job counts as complete, which also avoids dividing by zero. With 25 of 100
    // documents done, 40 * 25 / 100 gives 10 marks and 30 blanks.
    const int filled = total ? static_cast<int>(kWidth * done / total) : kWidth;
    std::fprintf(stderr, "\r[%s%s] %zu/%zu documents", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(kWidth - filled), ' ').c_str(), done, total);
    // Leaves the finished bar on its own line, so that the text that follows does not overwrite
    // it.
    if (done == total)
        std::fputc('\n', stderr);
}

// The build is given a pointer to this flag, so it has to outlive the build; a signal handler can
// reach it only as a global.
std::atomic<bool> g_cancelBuild{false};
// The signal that arrived, or 0 for none, as signal numbers are positive. BuildSignals raises it
// again when the build is over.
volatile std::sig_atomic_t g_buildSignal = 0;

// Runs in the middle of whatever the program was doing, so it does no more than store two values:
// no allocation, output or locks belong here.
extern "C" void cancelBuild(int signal)
{
    g_buildSignal = signal;
    g_cancelBuild.store(true);
}

// Interrupted, the build stops and removes its work; then the signal ends the program as usual.
class BuildSignals final
{
public:
    BuildSignals()
    {
        // The empty braces zero the structure, so sa_flags is 0 and SA_RESTART is not set: a
        // blocking system call that the signal interrupts can fail with EINTR instead of resuming.
        struct sigaction action {
        };
        action.sa_handler = cancelBuild;
        sigemptyset(&action.sa_mask);
        for (const int signal : kSignals)
            ::sigaction(signal, &action, nullptr);
    }
    // The default action must be back before the signal is raised, or it would land in cancelBuild
    // again and the program would go on. When a cancelled build throws, unwinding runs this
    // destructor before the catch body in runBuild, so the program ends by the signal and prints
    // no error line.
    ~BuildSignals()
    {
        for (const int signal : kSignals)
            std::signal(signal, SIG_DFL);
        if (g_buildSignal != 0)
            std::raise(g_buildSignal);
    }
    // A copy's destructor would reset the handlers while the build is still running.
    BuildSignals(const BuildSignals &) = delete;
    BuildSignals &operator=(const BuildSignals &) = delete;

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
};

int runBuild(const PublishOptions &options)
{
    try {
        // The bar is drawn only when standard error is a terminal; in a log or a pipe its carriage
        // returns would be clutter, so the build then gets an empty callback.
        const bool terminal = ::isatty(STDERR_FILENO) == 1;
        // Has to exist before the build starts and lasts to the end of the try block, so the
        // default signal actions return however the build ends.
        BuildSignals signals;
        publish::BuildOptions build;
        build.source = options.source;
        build.library = options.library;
        build.title = options.title;
        build.force = options.force;
        build.memory = options.memory;
        build.cancel = &g_cancelBuild;
        const publish::BuildReport report = publish::Publishing().build(
            build, terminal ? std::function<void(std::size_t, std::size_t)>(drawProgress) : nullptr);
        // Skipped files and notes go to standard error, which leaves the summary line alone on
        // standard output for scripts. They do not change the exit status of 0.
        for (const std::string &line : report.skipped)
            std::cerr << "skipped: " << line << "\n";
        for (const std::string &line : report.notes)
            std::cerr << "note: " << line << "\n";
        std::printf("library %s: %zu documents, %zu sections, %zu words, %zu item numbers, %zu words left out, "
                    "%zu files referenced, %zu skipped, %.1f s\n",
                    options.library.c_str(), report.documents, report.sections, report.words, report.postings,
                    report.wordsLeftOut, report.resources, report.skipped.size(), report.seconds);
        return 0;
    } catch (const publish::BuildError &error) {
        // The message of a build error is printed as it stands, line breaks included; other
        // exceptions below are put on one line.
        std::cerr << "lexarium-cli build: " << error.what() << "\n";
        return 1;
    } catch (const std::exception &error) {
        std::cerr << "lexarium-cli build: " << oneLine(error.what()) << "\n";
        return 1;
    }
}

// Prints each problem as file:line: message, leaving the number out when it is not above 0. Any
// problem at all makes the exit status 1, so a script can test a library without reading the
// output.
int runCheck(const std::string &library)
{
    const std::vector<publish::Problem> problems = publish::Publishing().check(library);
    for (const publish::Problem &problem : problems) {
        std::cout << problem.file;
        if (problem.line > 0)
            std::cout << ':' << problem.line;
        std::cout << ": " << problem.message << "\n";
    }
    if (problems.empty())
        std::cout << "library " << library << ": no problems\n";
    else
        std::cout << problems.size() << " problem(s)\n";
    return problems.empty() ? 0 : 1;
}

// Loads the library as start-up does, runs one command against the window models and
// prints what the windows would show.
int runWindowCommand(cli::Command command, const Options &options, const std::string &text)
{
    // Kept to the end of the process on purpose: the kernel drops its mapped tables at exit
    // in one go, where unmapping them one by one first costs a tenth of a quick search.
    static model::Session *const kept = new model::Session{data::LibraryFolder(options.library)};
    model::Session &session = *kept;
    cli::Outcome outcome;
    // Start-up errors are collected and the question is still asked, so the report can show both.
    outcome.startupErrors = cli::LoadLibrary(session);
    cli::Question question;
    question.command = command;
    // Already in code page 1251 here, as Question expects; options.text still holds the bytes as
    // typed.
    question.text = text;
    question.scope = options.scope;
    question.type = options.type;
    question.order = options.order;
    question.forms = options.forms;
    question.snippets = options.snippets;
    question.rows = options.rows;
    question.offset = options.offset;
    cli::Ask(session, question, outcome);

    if (options.json) {
        // Made whole before any of it is written: a report that fails half-way prints nothing.
        // Room for it is asked for at once: a text that doubles as it grows touches twice
        // the memory it ends with (untouched room costs nothing).
        std::string room;
        // An estimate and no limit: 256 bytes for each result row and each listed word, plus a
        // fixed part. 1000 rows and 3000 words reserve 4096 + 256 * 4000 = 1028096 bytes, and a
        // longer report simply grows.
        room.reserve(4096 + 256 * (session.catalog().results().rows().size() +
                                   static_cast<std::size_t>(session.words().count())));
        // Moving the string in hands its reserved room to the stream, where a copy need not keep
        // it. Further down, view() reads the text in place without making a second one.
        std::ostringstream report(std::move(room));
        cli::WriteJsonReport(session, outcome, report);
        report << "\n";
        std::cout << report.view() << std::flush;
    } else
        cli::WriteReadableReport(session, outcome, std::cout, std::cerr);
    // Messages and notes do not count as failure; only an error of the command or of start-up
    // does.
    return outcome.error || !outcome.startupErrors.empty() ? 1 : 0;
}

} // namespace

// Works in two stages with different exit codes. The first parses and converts the arguments,
// answers help and version itself and returns 2 for wrong usage; the second runs the chosen
// command and returns 1 when that throws.
int main(int argc, char **argv)
{
    CLI::App app{"Lexarium: search an electronic library from the command line.", "lexarium-cli"};
    // No command at all is allowed by the parser, so that the check after parsing can print the
    // command list itself.
    app.require_subcommand(0, 1);
    // Called without a name, this removes the library's own help flag. The -h added below is then
    // a plain flag, and main prints kOverview for it instead of generated help.
    app.set_help_flag();
    bool wantsHelp = false;
    bool wantsVersion = false;
    app.add_flag("-h,--help", wantsHelp, "list the commands");
    app.add_flag("--version", wantsVersion, "print the version");
    Options options;
    CLI::App *search = app.add_subcommand("search", "run the search command");
    addCommonOptions(*search, options, "QUERY", "the query, as typed into the edit box");
    search->add_option("--scope", options.scope, "where to search: title, section or text")
        ->check(CLI::IsMember({"title", "section", "text"}));
    search->add_option("--type", options.type, "the search type of the text scope: exact, mask or logical")
        ->check(CLI::IsMember({"exact", "mask", "logical"}));
    search->add_flag("--forms", options.forms, "find every form of a word (exact and logical types)");
    search->add_option("--order", options.order, "the result list's order: title (its own) or relevance (best first)")
        ->check(CLI::IsMember({"title", "relevance"}));
    search->add_flag("--snippets", options.snippets,
                     "give each row its sections and, for a word search, a line of its text around the hits");
    // A CLI11 validator returns an empty string for a good value and the complaint otherwise.
    // Accepting digits alone turns away "-1", "1.5" and an empty argument before any conversion to
    // a number.
    const CLI::Validator rowCount(
        [](const std::string &value) {
            return value.find_first_not_of("0123456789") == std::string::npos && !value.empty()
                       ? std::string()
                       : "a number of rows, 0 or more";
        },
        "N");
    search
        ->add_option("--rows", options.rows,
                     "list the result list's first N rows only (and make the details of those alone); the "
                     "status still counts every document")
        ->check(rowCount);
    search
        ->add_option("--offset", options.offset,
                     "pass over the result list's first N rows (with --rows: a page of the list)")
        ->check(rowCount);
    search->footer(kQuerySyntax);
    CLI::App *lookup = app.add_subcommand("lookup", "the word list after typing TEXT");
    addCommonOptions(*lookup, options, "TEXT", "the text of the edit box (may be empty)");
    CLI::App *word = app.add_subcommand("word", "list the documents of a word of the index");
    addCommonOptions(*word, options, "WORD", "a word of the index window's list");
    PublishOptions publishing;
    CLI::App *build =
        app.add_subcommand("build", "make a library of a folder of HTML documents and FB2, EPUB or CHM books");
    build->add_option("SOURCE_DIR", publishing.source, "the folder of HTML documents and FB2, EPUB or CHM books")
        ->required();
    build->add_option("LIBRARY_DIR", publishing.library, "the library folder to write")->required();
    build->add_option("--title", publishing.title, "the title of the root section (default: the folder's name)");
    build->add_flag("--force", publishing.force, "replace a library folder that is not empty");
    // The transform runs before the check, so the range is compared in bytes: 512M becomes
    // 536870912 with units of 1024, and the least value accepted is 16 MiB, 16777216 bytes.
    build
        ->add_option("--memory", publishing.memory,
                     "about how much memory the build may take, e.g. 512M or 4G (default 1G); past a share of it "
                     "the word index is sorted in parts on disk")
        ->transform(CLI::AsSizeValue(false))
        ->check(CLI::Range(std::size_t{16} << 20, std::numeric_limits<std::size_t>::max()));
    CLI::App *check = app.add_subcommand("check", "report every problem of a library");
    app.add_subcommand("help", "list the commands");
    // Each of these commands keeps a library help flag, which throws CallForHelp out of the parser
    // and is answered below with that command's own options.
    for (CLI::App *command : {search, lookup, word, build, check})
        command->set_help_flag("-h,--help", "print this help and exit");
    std::string checked = ".";
    check->add_option("--library", checked, "the library folder (default: the current folder)");

    // Stays empty for build and check, which do not use it.
    std::string text;
    try {
        app.parse(argc, argv);
        // Tested before help, so --version wins when both are given.
        if (wantsVersion) {
            std::cout << "lexarium-cli " << LEXARIUM_VERSION << "\n";
            return 0;
        }
        if (wantsHelp || app.got_subcommand("help")) {
            std::cout << kOverview;
            return 0;
        }
        if (app.get_subcommands().empty()) {
            std::cerr << kOverview;
            return 2;
        }
        // build and check take their arguments as file names and UTF-8 titles, unconverted.
        if (!build->parsed() && !check->parsed())
            text = toCp1251(options.text, options.encoding);
    } catch (const CLI::CallForHelp &help) {
        // CallForHelp is itself a kind of ParseError, so its clause must come first; otherwise
        // asking for help would be reported as a usage error.
        return app.exit(help); // the help of the command asked about
    } catch (const CLI::ParseError &error) {
        // The message can quote what the user typed, so it goes through oneLine before it reaches
        // the terminal.
        std::cerr << "lexarium-cli: " << oneLine(error.what()) << "\n";
        return 2;
    } catch (const UsageError &error) {
        std::cerr << "lexarium-cli: " << oneLine(error.message) << "\n";
        return 2;
    }

    try {
        if (build->parsed())
            return runBuild(publishing);
        if (check->parsed())
            return runCheck(checked);
        // Word needs no test of its own: help and a missing command have returned by now, build
        // and check were handled just above, and no two commands can be given together.
        const cli::Command command = search->parsed()   ? cli::Command::Search
                                     : lookup->parsed() ? cli::Command::Lookup
                                                        : cli::Command::Word;
        return runWindowCommand(command, options, text);
    } catch (const std::exception &error) {
        // Catches what the commands do not handle themselves, such as an exception from reading
        // the library in runCheck.
        std::cerr << "lexarium-cli: " << oneLine(error.what()) << "\n";
        return 1;
    }
}
