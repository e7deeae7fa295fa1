/*
 * Answers requests for library pages, files and searches by choosing a method from the path. Quick
 * answers, files among them, are written at once; those that load a library's catalog or search it
 * are stored in the response's `work`, to run later on an answering thread. Each such piece of
 * work opens its own session and copies what it needs, so requests share no search state. The
 * order of life is bind, run, stop: run sleeps on a semaphore until stop posts it, then ends the
 * HTTP server.
 */
#include "server.h"

#include "assets.h"
#include "pages.h"
#include "request.h"

#include "cli/ask.h"
#include "cli/report.h"
#include "data/codepage.h"
#include "data/file_bytes.h"
#include "data/library_folder.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace lexarium::serve {

namespace {

// What a library's own pages may do in a reader's browser: their scripts run, but in an
// origin of their own (no cookies, no answers of this server's API or of other libraries),
// and they open no connection at all.
const char *const kPagePolicy = "sandbox allow-scripts allow-popups allow-forms; connect-src 'none'";
// The rows a search page lists at most, and the entries of a section a catalog page does.
constexpr std::size_t kRowsShown = 100;
constexpr std::size_t kEntriesShown = 500;
// The server's own pages: nothing from elsewhere.
const char *const kOwnPolicy = "default-src 'self'; style-src 'self' 'unsafe-inline'; frame-ancestors 'none'";

// Chooses by the extension in lower case, so "A.JPG" is a JPEG image; an extension not listed, or
// none, gives plain bytes that a browser offers to save.
std::string contentType(const std::string &path, std::string_view bytes)
{
    static const std::map<std::string, std::string, std::less<>> types = {
        {".css", "text/css"},     {".js", "text/javascript"}, {".png", "image/png"},       {".gif", "image/gif"},
        {".jpg", "image/jpeg"},   {".jpeg", "image/jpeg"},    {".svg", "image/svg+xml"},   {".webp", "image/webp"},
        {".ico", "image/x-icon"}, {".txt", "text/plain"},     {".xml", "application/xml"}, {".pdf", "application/pdf"}};
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // XHTML is XML: it names its own encoding, UTF-8 when it names none.
    if (extension == ".xhtml")
        return "application/xhtml+xml";
    if (extension == ".htm" || extension == ".html") {
        // A page that names no character set is read as the desktop viewer reads it: UTF-8
        // when its bytes are, else code page 1251.
        const std::string_view head = bytes.substr(0, 1024);
        // A character set in the HTTP header outranks the one a page names itself, so for a page
        // that names one in its first 1024 bytes the header gives none.
        if (head.find("charset") != std::string_view::npos)
            return "text/html";
        return data::IsUtf8(bytes) ? "text/html; charset=utf-8" : "text/html; charset=windows-1251";
    }
    const auto found = types.find(extension);
    return found == types.end() ? "application/octet-stream" : found->second;
}

// `message` must be UTF-8, because dump throws on other bytes; text from a library is converted
// first. Headers already set stay.
void fail(HttpResponse &response, int status, const std::string &message)
{
    response.status = status;
    response.body = nlohmann::json{{"error", message}}.dump();
    response.type = "application/json";
}

// Leaves the status as it is, 200 unless it was set before.
void give(HttpResponse &response, std::string body, const char *type)
{
    response.body = std::move(body);
    response.type = type;
}

constexpr const char *kHtml = "text/html; charset=utf-8";
constexpr const char *kJson = "application/json";
constexpr const char *kScript = "text/javascript; charset=utf-8";

// The number in "N/rest" and what follows its slash; nothing for a number of no library.
std::optional<std::pair<std::size_t, std::string>> libraryAndRest(std::string_view path, std::size_t count, bool &slash)
{
    // When the path is all digits or empty, find_first_not_of gives npos, and the min makes it the
    // length.
    const std::size_t digits = std::min(path.find_first_not_of("0123456789"), path.size());
    slash = digits < path.size() && path[digits] == '/';
    // "12" and "12/files/a" pass, and `slash` tells them apart; "12x" and "/a" do not. At most six
    // digits keep stoul from overflowing.
    if (digits == 0 || digits > 6 || (digits < path.size() && !slash))
        return std::nullopt;
    const std::size_t number = std::stoul(std::string(path.substr(0, digits)));
    if (number >= count)
        return std::nullopt;
    // For "12" there is nothing after the digits: 3 is cut to the length 2 and the rest is empty,
    // where substr(3) would throw.
    return std::pair{number, std::string(path.substr(std::min(digits + 1, path.size())))};
}

// Asks `question` of the library in `folder` with a session of its own: nothing of one
// reader's search stays for the next; the tables are mapped, not read.
template <typename Take> void answer(const std::string &folder, const cli::Question &question, Take &&take)
{
    model::Session session{data::LibraryFolder(folder)};
    cli::Outcome outcome;
    // Errors in loading do not end the work: they go into the outcome, and the question is still
    // asked, so `take` is called with both.
    outcome.startupErrors = cli::LoadLibrary(session);
    cli::Ask(session, question, outcome);
    // The session ends when this function returns, so `take` must copy out whatever it keeps.
    take(session, outcome);
}

// Node `node` of the catalog: its title, the way down to it (the root first), and its
// entries from `offset`, at most `limit` of them: a section with the count of its own.
nlohmann::json CatalogJson(model::Session &session, std::size_t library, std::int32_t node, std::size_t offset,
                           std::size_t limit)
{
    const model::CatalogTree &tree = session.catalog().tree();
    // Serves for the children and for the node itself. Titles and paths are in code page 1251 and
    // are converted because the JSON must be UTF-8.
    const auto entry = [&](std::int32_t at) {
        const data::TRubItem item = session.catalog().GetRubItem(at);
        nlohmann::json json{{"node", at}, {"title", data::Cp1251ToUtf8(item.Title)}, {"section", !item.IsDocument}};
        if (item.IsDocument) {
            const std::string path = data::Cp1251ToUtf8(item.Path);
            json["path"] = path;
            json["address"] = FileAddress(library, path); // where a browser finds the page here
        } else {
            json["children"] = tree.childCount(at);
        }
        return json;
    };
    nlohmann::json way = nlohmann::json::array();
    // Climbs until a parent is negative, putting each one in front: for node 7 under 3 under 0 the
    // way is 0, 3, without 7 itself. The bound of 256 ends the climb even if a damaged catalog's
    // parents formed a ring.
    for (std::int32_t up = tree.parentOf(node); up >= 0 && way.size() < 256; up = tree.parentOf(up))
        way.insert(way.begin(),
                   nlohmann::json::object(
                       {{"node", up}, {"title", data::Cp1251ToUtf8(session.catalog().GetRubItem(up).Title)}}));
    nlohmann::json children = nlohmann::json::array();
    const auto count = static_cast<std::size_t>(tree.childCount(node));
    // An offset past the end gives an empty list, not an error. Of 1200 entries, offset 1100 with
    // limit 500 gives the last 100.
    for (std::size_t row = offset; row < count && children.size() < limit; ++row)
        children.push_back(entry(tree.childAt(node, static_cast<std::int32_t>(row))));
    // For a section, entry has put the number of children under "children"; the list replaces it
    // below, and the number goes under "count".
    nlohmann::json answer = entry(node);
    answer["way"] = std::move(way);
    answer["count"] = count;
    answer["offset"] = offset;
    answer["children"] = std::move(children);
    return answer;
}

} // namespace

// The name is the last part of the folder's path: "/srv/books" gives "books". The index is not
// checked here, so it must come from libraryAndRest or from a loop over the list.
std::string Server::name(std::size_t library) const
{
    return std::filesystem::path(m_libraries[library]).filename().string();
}

std::vector<std::string> Server::names() const
{
    std::vector<std::string> names;
    for (std::size_t library = 0; library < m_libraries.size(); ++library)
        names.push_back(name(library));
    return names;
}

// On false the refusal is already in the response, so the caller returns without writing to it.
bool Server::readQuestion(const HttpRequest &request, HttpResponse &response, cli::Question &question) const
{
    const std::optional<Refusal> refusal = ReadQuestion(request.parameters, m_limits.longestQuery, question);
    if (refusal)
        fail(response, refusal->status, refusal->message);
    return !refusal;
}

// The handler holds `this`, which works because requests begin only with bind, after construction.
// Zero connections or answering threads are raised to one; with no answering thread the slow
// answers would never be worked out. The semaphore starts at 0, so run sleeps until a post.
Server::Server(std::vector<std::string> libraries, Limits limits)
    : m_libraries(std::move(libraries)), m_limits(limits),
      m_http([this](const HttpRequest &request, HttpResponse &response) { Answer(request, response); },
             HttpLimits{.connections = std::max(1u, limits.connections),
                        .idleSeconds = limits.timeoutSeconds,
                        .headBytes = limits.requestHead,
                        .answerThreads = std::max(1u, limits.answers),
                        .longestWait = std::chrono::seconds(limits.turnWaitSeconds)})
{
    ::sem_init(&m_stopped, 0, 0);
}

Server::~Server()
{
    // Comes first because the HTTP threads call Answer on this object and must be done before its
    // members go. After a run this is a second stop, so the HTTP server's stop must bear being
    // repeated.
    m_http.stop();
    ::sem_destroy(&m_stopped);
}

// Requests are answered from here on, before run is called. The result is remembered so that run
// can refuse to wait on a server that never listened.
int Server::bind(const std::string &address, int port)
{
    const int bound = m_http.start(address, port);
    m_bound = bound >= 0;
    return bound;
}

bool Server::run()
{
    if (!m_bound)
        return false;
    // A signal's handler can interrupt the wait with EINTR, which is no reason to stop; the wait
    // is taken up again and ends only on a post. A stop called before run is not lost, since the
    // semaphore keeps its count.
    while (::sem_wait(&m_stopped) != 0 && errno == EINTR) {
    }
    m_http.stop();
    return true;
}

// sem_post is among the calls POSIX allows in a signal handler, while stopping threads and taking
// locks are not; that work is left to the thread in run.
void Server::stop() { ::sem_post(&m_stopped); }

void Server::Answer(const HttpRequest &request, HttpResponse &response) const
{
    const std::string &path = request.path;
    // Built once, at the first request. These paths are matched whole, so "/help/" is not found.
    static const std::map<std::string, std::pair<const char *, const char *>, std::less<>> ownFiles = {
        {"/static/style.css", {StyleSheet(), "text/css"}},
        {"/static/search.js", {kSearchScript, kScript}},
        {"/static/catalog.js", {kCatalogScript, kScript}},
        {"/static/mark.js", {kMarkScript, kScript}},
        {"/help", {kHelpPage, kHtml}}};
    constexpr std::string_view pages = "/libraries/", api = "/api/v1/libraries/";
    bool slash = false;
    if (path == "/") {
        give(response, LibraryListPage(names()), kHtml);
    } else if (const auto own = ownFiles.find(path); own != ownFiles.end()) {
        give(response, own->second.first, own->second.second);
    } else if (path == "/api/v1/libraries") {
        nlohmann::json list = nlohmann::json::array();
        const std::vector<std::string> all = names();
        // The id is the library's position in the list, the number used in its addresses.
        for (std::size_t i = 0; i < all.size(); ++i)
            list.push_back({{"id", i}, {"name", all[i]}});
        give(response, list.dump(2), kJson);
    } else if (path.starts_with(api)) {
        const auto found = libraryAndRest(std::string_view(path).substr(api.size()), m_libraries.size(), slash);
        if (found)
            answerLibraryApi(found->first, found->second, request, response);
        else
            fail(response, 404, "no such library");
    } else if (path.starts_with(pages)) {
        const auto found = libraryAndRest(std::string_view(path).substr(pages.size()), m_libraries.size(), slash);
        if (!found) {
            fail(response, 404, "no such library");
        } else if (!slash) {
            // "/libraries/0" is the library's search page.
            response.status = 301;
            // The path is the prefix and at most six digits by now, so it can go into a header
            // without encoding.
            response.setHeader("Location", path + "/");
        } else {
            answerLibraryPage(found->first, found->second, request, response);
        }
    } else {
        fail(response, 404, "no such page");
    }
    // Added only when absent, so that a library file keeps the policy answerFile gave it. A slow
    // answer gets the header here too, before its work runs, and neither give nor fail removes it.
    if (!response.hasHeader("Content-Security-Policy"))
        response.setHeader("Content-Security-Policy", kOwnPolicy);
}

void Server::answerLibraryApi(std::size_t library, const std::string &rest, const HttpRequest &request,
                              HttpResponse &response) const
{
    // search, lookup and word answer as lexarium-cli --json does for the same question.
    static const std::map<std::string, cli::Command, std::less<>> commands = {
        {"search", cli::Command::Search}, {"lookup", cli::Command::Lookup}, {"word", cli::Command::Word}};
    // The catalog is tested apart because it takes node, offset and limit instead of a question.
    if (rest == "catalog") {
        catalogOf(library, request, response,
                  [](const nlohmann::json &answer, HttpResponse &ready) { give(ready, answer.dump(2) + "\n", kJson); });
        return;
    }
    const auto command = commands.find(rest);
    if (command == commands.end())
        return fail(response, 404, "no such question");
    cli::Question question;
    question.command = command->second;
    if (!readQuestion(request, response, question))
        return;
    // The work runs on another thread after this method has returned, so the folder and the
    // question are captured by value; a reference to the local `question` would dangle.
    response.work = [folder = m_libraries[library], question](HttpResponse &ready) {
        std::ostringstream report;
        answer(folder, question, [&](const model::Session &session, const cli::Outcome &outcome) {
            cli::WriteJsonReport(session, outcome, report);
        });
        report << "\n";
        give(ready, report.str(), kJson);
    };
}

// Shared by the JSON and the HTML listing, which differ only in `take`. The parameters are checked
// at once; `take` runs later, on the answering thread, and not at all when the node is unknown.
// False means the response already holds the refusal.
bool Server::catalogOf(std::size_t library, const HttpRequest &request, HttpResponse &response,
                       std::function<void(const nlohmann::json &, HttpResponse &)> take) const
{
    const auto node = NumberParameter(request.parameters, "node", 0),
               offset = NumberParameter(request.parameters, "offset", 0),
               limit = NumberParameter(request.parameters, "limit", kEntriesShown);
    if (!node || !offset || !limit) {
        fail(response, 400, "node, offset or limit is not a number");
        return false;
    }
    // The limit is cut to kEntriesShown, so limit=1000 gives 500 entries; a smaller one is kept.
    response.work = [folder = m_libraries[library], library, node = *node, offset = *offset,
                     limit = std::min(*limit, kEntriesShown), take = std::move(take)](HttpResponse &ready) {
        model::Session session{data::LibraryFolder(folder)};
        const std::vector<std::string> errors = cli::LoadLibrary(session, false);
        // A library that failed to load may have too few nodes, or none; its first error then
        // explains more than the missing node does. Past this test the number fits the catalog's
        // 32-bit index.
        if (node >= static_cast<std::size_t>(session.catalog().tree().nodeCount()))
            return fail(ready, 404,
                        errors.empty() ? "no such node of the catalog" : data::Cp1251ToUtf8(errors.front()));
        take(CatalogJson(session, library, static_cast<std::int32_t>(node), offset, limit), ready);
    };
    return true;
}

void Server::answerLibraryPage(std::size_t library, const std::string &rest, const HttpRequest &request,
                               HttpResponse &response) const
{
    constexpr std::string_view files = "files/";
    if (rest.empty()) {
        answerSearchPage(library, request, response);
    } else if (rest == "catalog") {
        catalogOf(library, request, response,
                  [library, title = name(library)](const nlohmann::json &answer, HttpResponse &ready) {
                      give(ready, CatalogPage(library, title, answer), kHtml);
                  });
    } else if (rest == "opensearch.xml") {
        // The address the browser used, when it names one that is an address at all.
        std::string host = request.host;
        // The Host header is the client's text and ends up in an address inside XML, so it is used
        // only when made of the characters of names, ports and bracketed IPv6 addresses; otherwise
        // the description names localhost.
        if (host.empty() || host.size() > 255 ||
            host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:[]") !=
                std::string::npos)
            host = "localhost";
        give(response, OpenSearchDescription(library, name(library), "http://" + host),
             "application/opensearchdescription+xml");
    } else if (rest.starts_with(files) && rest.size() > files.size()) {
        answerFile(library, rest.substr(files.size()), request, response);
    } else {
        fail(response, 404, "no such page");
    }
}

// A library's search page: the form, and the answer when a question was asked.
void Server::answerSearchPage(std::size_t library, const HttpRequest &request, HttpResponse &response) const
{
    cli::Question question;
    // The parameters are checked even when no text was asked, so an unknown scope is refused on an
    // empty form as well.
    if (!readQuestion(request, response, question))
        return;
    const std::string title = name(library);
    const std::string text = ParameterValue(request.parameters, "q");
    // The empty form needs nothing from the library, so it is given at once and takes no answering
    // thread.
    if (text.empty())
        return give(response, SearchPage(library, title, question, text, nullptr), kHtml);
    // A reader judges a row by its sections and the line around its hits; the rows past
    // the first hundred are counted in the status, not listed.
    question.snippets = true;
    // Absent gives 100, rows=20 stays 20 and rows=500 becomes 100. The number is always set from
    // here on, and SearchPage compares the listed rows with it to decide on a link to more.
    question.rows = std::min<std::size_t>(question.rows.value_or(kRowsShown), kRowsShown);
    response.work = [folder = m_libraries[library], library, title, question, text](HttpResponse &ready) {
        answer(folder, question, [&](const model::Session &session, const cli::Outcome &outcome) {
            const nlohmann::json report = cli::JsonReport(session, outcome);
            // The page is built inside the callback, while `report` and the session that owns the
            // found words still exist.
            give(ready, SearchPage(library, title, question, text, &report, session.found()), kHtml);
        });
    };
}

// The library's own files: the same path rules as the viewer's (nothing outside the folder,
// by "..", by a link or otherwise).
void Server::answerFile(std::size_t library, const std::string &path, const HttpRequest &request,
                        HttpResponse &response) const
{
    // Slashes become backslashes below, so a backslash in the request would pass as a second kind
    // of separator; a zero byte could cut the path short where it is handled as a C string.
    if (path.find('\\') != std::string::npos || path.find('\0') != std::string::npos)
        return fail(response, 404, "no such file in the library");
    std::string windowsPath = path;
    std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
    const auto relative = data::Utf8ToCp1251(windowsPath);
    data::FileBytes bytes;
    // A path that code page 1251 cannot hold and a read that fails get the same answer, so the
    // reason is not told to the client.
    if (!relative ||
        !data::LibraryFolder(m_libraries[library]).ReadPage(*relative, bytes, data::FileBytes::kDefaultLimit))
        return fail(response, 404, "no such file in the library");
    // Set before Answer looks for a policy, which is what keeps the stricter one in place for
    // library files.
    response.setHeader("Content-Security-Policy", kPagePolicy);
    // Makes browsers keep to the type that contentType chose instead of guessing one from the
    // bytes.
    response.setHeader("X-Content-Type-Options", "nosniff");
    const std::string type = contentType(path, bytes.view());
    const std::vector<std::string> marked = MarkedWords(request.parameters);
    const bool xhtml = type.starts_with("application/xhtml+xml");
    // Only HTML and XHTML get the script; added to a picture or a style sheet it would damage the
    // file. Both branches copy the bytes into the body, since `bytes` ends with this method.
    if ((type.starts_with("text/html") || xhtml) && !marked.empty())
        response.body = WithMarks(bytes.view(), xhtml, marked, ParameterValue(request.parameters, "fragments") == "1");
    else
        response.body = std::string(bytes.view());
    response.type = type;
}

} // namespace lexarium::serve
