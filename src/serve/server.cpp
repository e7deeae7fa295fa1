#include "server.h"

#include "assets.h"
#include "pages.h"

#include "cli/ask.h"
#include "cli/report.h"
#include "data/codepage.h"
#include "data/file_bytes.h"
#include "data/library_folder.h"

#include <httplib.h>
#include <sys/socket.h>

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

std::string contentType(const std::string &path, std::string_view bytes)
{
    static const std::map<std::string, std::string, std::less<>> types = {
        {".css", "text/css"},     {".js", "text/javascript"}, {".png", "image/png"},       {".gif", "image/gif"},
        {".jpg", "image/jpeg"},   {".jpeg", "image/jpeg"},    {".svg", "image/svg+xml"},   {".webp", "image/webp"},
        {".ico", "image/x-icon"}, {".txt", "text/plain"},     {".xml", "application/xml"}, {".pdf", "application/pdf"}};
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".htm" || extension == ".html" || extension == ".xhtml") {
        // A page that names no character set is read as the desktop viewer reads it: UTF-8
        // when its bytes are, else code page 1251.
        const std::string_view head = bytes.substr(0, 1024);
        if (head.find("charset") != std::string_view::npos)
            return extension == ".xhtml" ? "application/xhtml+xml" : "text/html";
        return data::IsUtf8(bytes) ? "text/html; charset=utf-8" : "text/html; charset=windows-1251";
    }
    const auto found = types.find(extension);
    return found == types.end() ? "application/octet-stream" : found->second;
}

void fail(httplib::Response &response, int status, const std::string &message)
{
    response.status = status;
    nlohmann::json body{{"error", message}};
    response.set_content(body.dump(), "application/json");
}

constexpr std::size_t kNoBound = static_cast<std::size_t>(-1);

// A parameter that is a count or a number: `fallback` when it is not given, nothing when it
// is not digits alone (nine at most).
std::optional<std::size_t> numberParameter(const httplib::Request &request, const char *name, std::size_t fallback)
{
    if (!request.has_param(name))
        return fallback;
    const std::string value = request.get_param_value(name);
    if (value.empty() || value.size() > 9 || value.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoul(value);
}

bool flag(const httplib::Request &request, const char *name)
{
    const std::string value = request.get_param_value(name);
    return value == "1" || value == "true" || value == "yes";
}

// Asks `question` of the library in `folder` with a session of its own: nothing of one
// reader's search stays for the next; the tables are mapped, not read.
template <typename Take> void answer(const std::string &folder, const cli::Question &question, Take &&take)
{
    model::Session session{data::LibraryFolder(folder)};
    cli::Outcome outcome;
    outcome.startupErrors = cli::LoadLibrary(session);
    cli::Ask(session, question, outcome);
    take(session, outcome);
}

// Node `node` of the catalog: its title, the way down to it (the root first), and its
// entries from `offset`, at most `limit` of them: a section with the count of its own.
nlohmann::json CatalogJson(model::Session &session, std::int32_t node, std::size_t offset, std::size_t limit)
{
    const model::CatalogTree &tree = session.catalog().tree();
    const auto entry = [&](std::int32_t at) {
        const data::TRubItem item = session.catalog().GetRubItem(at);
        nlohmann::json json{{"node", at}, {"title", data::Cp1251ToUtf8(item.Title)}, {"section", !item.IsDocument}};
        if (item.IsDocument)
            json["path"] = data::Cp1251ToUtf8(item.Path);
        else
            json["children"] = tree.childCount(at);
        return json;
    };
    nlohmann::json way = nlohmann::json::array();
    for (std::int32_t up = tree.parentOf(node); up >= 0 && way.size() < 256; up = tree.parentOf(up))
        way.insert(way.begin(),
                   nlohmann::json::object(
                       {{"node", up}, {"title", data::Cp1251ToUtf8(session.catalog().GetRubItem(up).Title)}}));
    nlohmann::json children = nlohmann::json::array();
    const auto count = static_cast<std::size_t>(tree.childCount(node));
    for (std::size_t row = offset; row < count && children.size() < limit; ++row)
        children.push_back(entry(tree.childAt(node, static_cast<std::int32_t>(row))));
    nlohmann::json answer = entry(node);
    answer["way"] = std::move(way);
    answer["count"] = count;
    answer["offset"] = offset;
    answer["children"] = std::move(children);
    return answer;
}

} // namespace

template <typename Work> void Server::inTurn(Work &&work)
{
    {
        std::unique_lock lock(m_turnsMutex);
        m_turnFree.wait(lock, [&] { return m_turnsTaken < std::max(1u, m_limits.answers); });
        ++m_turnsTaken;
    }
    struct Release {
        Server &server;
        ~Release()
        {
            {
                std::lock_guard lock(server.m_turnsMutex);
                --server.m_turnsTaken;
            }
            server.m_turnFree.notify_one();
        }
    } const release{*this};
    work();
}

std::vector<std::string> Server::names() const
{
    std::vector<std::string> names;
    for (const std::string &library : m_libraries)
        names.push_back(std::filesystem::path(library).filename().string());
    return names;
}

bool Server::readQuestion(const httplib::Request &request, httplib::Response &response, cli::Question &question) const
{
    const std::string text = request.get_param_value("q");
    if (text.size() > m_limits.longestQuery) {
        fail(response, 414, "the query is longer than " + std::to_string(m_limits.longestQuery) + " bytes");
        return false;
    }
    const auto converted = data::Utf8ToCp1251(text);
    if (!converted) {
        fail(response, 400, "the query holds a character that code page 1251 cannot hold");
        return false;
    }
    question.text = *converted;
    question.scope = request.has_param("scope") ? request.get_param_value("scope") : "text";
    question.type = request.has_param("type") ? request.get_param_value("type") : "exact";
    question.order = request.has_param("order") ? request.get_param_value("order") : "title";
    if (!std::set<std::string>{"title", "section", "text"}.contains(question.scope) ||
        !std::set<std::string>{"exact", "mask", "logical"}.contains(question.type) ||
        !std::set<std::string>{"title", "relevance"}.contains(question.order)) {
        fail(response, 400, "scope, type or order is none of those known");
        return false;
    }
    question.forms = flag(request, "forms");
    question.snippets = flag(request, "snippets");
    const std::optional<std::size_t> offset = numberParameter(request, "offset", 0);
    const std::optional<std::size_t> rows = numberParameter(request, "rows", kNoBound);
    if (!offset || !rows) {
        fail(response, 400, "offset or rows is not a number");
        return false;
    }
    question.offset = *offset;
    if (*rows != kNoBound)
        question.rows = *rows;
    return true;
}

Server::Server(std::vector<std::string> libraries, Limits limits)
    : m_libraries(std::move(libraries)), m_limits(limits), m_http(std::make_unique<httplib::Server>())
{
    const unsigned connections = std::max(1u, m_limits.connections);
    m_http->new_task_queue = [connections] { return new httplib::ThreadPool(connections); };
    m_http->set_read_timeout(m_limits.timeoutSeconds);
    m_http->set_write_timeout(m_limits.timeoutSeconds);
    m_http->set_keep_alive_timeout(m_limits.timeoutSeconds);
    m_http->set_payload_max_length(64 * 1024);
    // The listening socket, kept to give it a longer queue once it listens (below).
    m_http->set_socket_options([this](int socket) {
        m_listening = socket;
        const int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    route();
}

Server::~Server() { stop(); }

int Server::bind(const std::string &address, int port)
{
    const int bound = port == 0 ? m_http->bind_to_any_port(address) : m_http->bind_to_port(address, port) ? port : -1;
    // httplib listens with a queue of five: a class of readers who connect at once would see
    // their connections dropped and tried again a second later. Listening again lengthens it.
    if (bound < 0)
        m_listening = -1; // httplib has closed it again
    else if (m_listening >= 0)
        ::listen(m_listening, SOMAXCONN);
    return bound;
}

bool Server::run() { return m_http->listen_after_bind(); }

void Server::stop()
{
    // httplib's stop does nothing until its loop has begun: a stop that comes first (a signal
    // at start-up, a server let go at once) would be lost. The listening socket shut down, the
    // loop ends at its first accept, whenever it begins.
    if (const int socket = m_listening.exchange(-1); socket >= 0)
        ::shutdown(socket, SHUT_RDWR);
    if (m_http)
        m_http->stop();
}

void Server::route()
{
    // A library by its number in the address: "/api/v1/libraries/0/search".
    const auto library = [this](const httplib::Request &request, httplib::Response &response) -> const std::string * {
        const std::string number = request.matches[1];
        if (number.size() > 6 || std::stoul(number) >= m_libraries.size()) {
            fail(response, 404, "no such library");
            return nullptr;
        }
        return &m_libraries[std::stoul(number)];
    };

    m_http->Get("/api/v1/libraries", [this](const httplib::Request &, httplib::Response &response) {
        nlohmann::json list = nlohmann::json::array();
        for (std::size_t i = 0; i < m_libraries.size(); ++i)
            list.push_back({{"id", i}, {"name", std::filesystem::path(m_libraries[i]).filename().string()}});
        response.set_content(list.dump(2), "application/json");
    });

    // search, lookup and word answer as lexarium-cli --json does for the same question.
    for (const auto &[name, command] :
         {std::pair{"search", cli::Command::Search}, std::pair{"lookup", cli::Command::Lookup},
          std::pair{"word", cli::Command::Word}}) {
        m_http->Get(std::string(R"(/api/v1/libraries/(\d+)/)") + name,
                    [this, library, command](const httplib::Request &request, httplib::Response &response) {
                        const std::string *folder = library(request, response);
                        cli::Question question;
                        question.command = command;
                        if (!folder || !readQuestion(request, response, question))
                            return;
                        std::ostringstream report;
                        inTurn([&] {
                            answer(*folder, question, [&](const model::Session &session, const cli::Outcome &outcome) {
                                cli::WriteJsonReport(session, outcome, report);
                            });
                        });
                        report << "\n";
                        response.set_content(report.str(), "application/json");
                    });
    }

    // A section of the catalog: its way down from the root and a page of its entries.
    const auto catalog = [this, library](const httplib::Request &request, httplib::Response &response,
                                         nlohmann::json &answer) -> const std::string * {
        const std::string *folder = library(request, response);
        if (!folder)
            return nullptr;
        const auto node = numberParameter(request, "node", 0), offset = numberParameter(request, "offset", 0),
                   limit = numberParameter(request, "limit", kEntriesShown);
        if (!node || !offset || !limit) {
            fail(response, 400, "node, offset or limit is not a number");
            return nullptr;
        }
        bool found = true;
        inTurn([&] {
            model::Session session{data::LibraryFolder(*folder)};
            const std::vector<std::string> errors = cli::LoadLibrary(session);
            if (*node >= static_cast<std::size_t>(session.catalog().tree().nodeCount())) {
                found = false;
                fail(response, 404,
                     errors.empty() ? "no such node of the catalog" : data::Cp1251ToUtf8(errors.front()));
                return;
            }
            answer = CatalogJson(session, static_cast<std::int32_t>(*node), *offset, std::min(*limit, kEntriesShown));
        });
        return found ? folder : nullptr;
    };
    m_http->Get(R"(/api/v1/libraries/(\d+)/catalog)",
                [catalog](const httplib::Request &request, httplib::Response &response) {
                    nlohmann::json answer;
                    if (catalog(request, response, answer))
                        response.set_content(answer.dump(2) + "\n", "application/json");
                });
    m_http->Get(R"(/libraries/(\d+)/catalog)",
                [this, catalog](const httplib::Request &request, httplib::Response &response) {
                    nlohmann::json answer;
                    if (const std::string *folder = catalog(request, response, answer)) {
                        const auto number = static_cast<std::size_t>(folder - m_libraries.data());
                        response.set_content(CatalogPage(number, names()[number], answer), "text/html; charset=utf-8");
                    }
                });

    m_http->Get("/static/style.css", [](const httplib::Request &, httplib::Response &response) {
        response.set_content(StyleSheet(), "text/css");
    });
    m_http->Get("/static/search.js", [](const httplib::Request &, httplib::Response &response) {
        response.set_content(kSearchScript, "text/javascript");
    });
    m_http->Get("/help", [](const httplib::Request &, httplib::Response &response) {
        response.set_content(kHelpPage, "text/html; charset=utf-8");
    });
    m_http->Get(R"(/libraries/(\d+)/opensearch.xml)",
                [this, library](const httplib::Request &request, httplib::Response &response) {
                    const std::string *folder = library(request, response);
                    if (!folder)
                        return;
                    const auto number = static_cast<std::size_t>(folder - m_libraries.data());
                    // The address the browser used, when it names one that is an address at all.
                    std::string host = request.get_header_value("Host");
                    if (host.empty() ||
                        host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:[]") !=
                            std::string::npos)
                        host = "localhost";
                    response.set_content(OpenSearchDescription(number, names()[number], "http://" + host),
                                         "application/opensearchdescription+xml");
                });

    m_http->Get("/", [this](const httplib::Request &, httplib::Response &response) {
        response.set_content(LibraryListPage(names()), "text/html; charset=utf-8");
    });

    // A library's search page: the form, and the answer when a question was asked.
    m_http->Get(R"(/libraries/(\d+)/)", [this, library](const httplib::Request &request, httplib::Response &response) {
        const std::string *folder = library(request, response);
        cli::Question question;
        if (!folder || !readQuestion(request, response, question))
            return;
        const std::size_t number = static_cast<std::size_t>(folder - m_libraries.data());
        const std::string name = names()[number];
        const std::string text = request.get_param_value("q");
        if (text.empty()) {
            response.set_content(SearchPage(number, name, question, text, nullptr), "text/html; charset=utf-8");
            return;
        }
        // A reader judges a row by its sections and the line around its hits; the rows past
        // the first hundred are counted in the status, not listed.
        question.snippets = true;
        question.rows = std::min<std::size_t>(question.rows.value_or(kRowsShown), kRowsShown);
        nlohmann::json report;
        inTurn([&] {
            answer(*folder, question, [&](const model::Session &session, const cli::Outcome &outcome) {
                report = cli::JsonReport(session, outcome);
            });
        });
        response.set_content(SearchPage(number, name, question, text, &report), "text/html; charset=utf-8");
    });

    // The library's own files: the same path rules as the viewer's (nothing outside the
    // folder, by "..", by a link or otherwise).
    m_http->Get(
        R"(/libraries/(\d+)/files/(.+))", [library](const httplib::Request &request, httplib::Response &response) {
            const std::string *folder = library(request, response);
            if (!folder)
                return;
            std::string path = request.matches[2];
            if (path.find('\\') != std::string::npos || path.find('\0') != std::string::npos)
                return fail(response, 404, "no such file in the library");
            std::replace(path.begin(), path.end(), '/', '\\');
            const auto relative = data::Utf8ToCp1251(path);
            data::FileBytes bytes;
            if (!relative || !data::LibraryFolder(*folder).ReadPage(*relative, bytes, data::FileBytes::kDefaultLimit))
                return fail(response, 404, "no such file in the library");
            response.set_header("Content-Security-Policy", kPagePolicy);
            response.set_header("X-Content-Type-Options", "nosniff");
            response.set_content(std::string(bytes.view()), contentType(request.matches[2], bytes.view()));
        });

    m_http->set_exception_handler([](const httplib::Request &, httplib::Response &response, std::exception_ptr) {
        fail(response, 500, "the answer could not be made");
    });
    m_http->set_post_routing_handler([](const httplib::Request &, httplib::Response &response) {
        if (!response.has_header("Content-Security-Policy"))
            response.set_header("Content-Security-Policy", kOwnPolicy);
    });
}

} // namespace lexarium::serve
