// lexarium-serve as a browser meets it: its JSON API answers as lexarium-cli --json does,
// a library's files are served from inside its folder only, and a hostile request gets a
// clear HTTP error.

#include "../core/test_support.h"
#include "serve/server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <httplib.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace lexarium::serve {
namespace {

namespace fs = std::filesystem;

const std::string kLaw = std::string(LEXARIUM_FIXTURES) + "/law";

std::string cliJson(const std::vector<std::string> &args)
{
    std::string command = std::string(LEXARIUM_BIN_DIR) + "/lexarium-cli";
    for (const std::string &arg : args)
        command += " '" + arg + "'";
    std::string out;
    FILE *pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// A server on a free port of the loopback, answering on a thread of its own.
class Running final
{
public:
    explicit Running(std::vector<std::string> libraries) : m_server(std::move(libraries))
    {
        m_port = m_server.bind("127.0.0.1", 0);
        m_thread = std::thread([this] { m_server.run(); });
    }
    ~Running()
    {
        m_server.stop();
        m_thread.join();
    }
    httplib::Result get(const std::string &target)
    {
        httplib::Client client("127.0.0.1", m_port);
        client.set_connection_timeout(5);
        return client.Get(target);
    }
    int port() const { return m_port; }

private:
    Server m_server;
    int m_port = -1;
    std::thread m_thread;
};

std::string encoded(const std::string &text) { return httplib::detail::encode_query_param(text); }

// A connection of the loopback to `port`, as a client that writes its own bytes makes it.
int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 ? fd : -1;
}

// Sends `request` as it stands (as much of it as the server takes in ten seconds) and reads
// the status line of the answer: "" when the server closed the connection without one.
std::string rawStatus(int port, const std::string &request)
{
    const int fd = connectTo(port);
    const timeval ten{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &ten, sizeof ten);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &ten, sizeof ten);
    for (std::size_t sent = 0; sent < request.size();) {
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<std::size_t>(n);
    }
    std::string answer;
    char buffer[512];
    ssize_t n = 0;
    while (answer.find("\r\n") == std::string::npos && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
        answer.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return answer.substr(0, answer.find("\r\n"));
}

TEST(Serve, theApiAnswersAsTheCommandLineDoes)
{
    Running server({kLaw});
    ASSERT_GT(server.port(), 0);
    const struct {
        std::string query;                  // the API's
        std::vector<std::string> arguments; // lexarium-cli's
    } cases[] = {
        {"search?q=" + encoded("налог"), {"search", "налог"}},
        {"search?q=" + encoded("нал") + "&type=mask&order=relevance",
         {"search", "--type", "mask", "--order", "relevance", "нал"}},
        {"search?q=" + encoded("налог & суд") + "&type=logical", {"search", "--type", "logical", "налог & суд"}},
        {"search?q=" + encoded("закон") + "&scope=title&rows=1",
         {"search", "--scope", "title", "--rows", "1", "закон"}},
        {"search?q=" + encoded("налог") + "&snippets=1", {"search", "--snippets", "налог"}},
        {"search?q=" + encoded("налога") + "&forms=1&order=relevance",
         {"search", "--forms", "--order", "relevance", "налога"}},
        {"search?q=" + encoded("кодекс") + "&scope=section", {"search", "--scope", "section", "кодекс"}},
        {"search?q=" + encoded("о") + "&type=mask&offset=1&rows=2",
         {"search", "--type", "mask", "--offset", "1", "--rows", "2", "о"}},
        {"search?q=" + encoded("о") + "&type=mask&offset=1&limit=1",
         {"search", "--type", "mask", "--offset", "1", "--rows", "1", "о"}},
        {"search?q=" + encoded("нет-такого"), {"search", "нет-такого"}},
        {"lookup?q=" + encoded("на"), {"lookup", "на"}},
        {"word?q=" + encoded("налог"), {"word", "налог"}},
    };
    for (const auto &c : cases) {
        const auto answer = server.get("/api/v1/libraries/0/" + c.query);
        ASSERT_TRUE(answer) << c.query;
        EXPECT_EQ(answer->status, 200) << c.query;
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin() + 1, {"--library", kLaw, "--json"});
        EXPECT_EQ(answer->body, cliJson(arguments)) << c.query;
        EXPECT_EQ(answer->get_header_value("Content-Type"), "application/json");
    }
    const auto list = server.get("/api/v1/libraries");
    ASSERT_TRUE(list);
    EXPECT_NE(list->body.find("\"name\": \"law\""), std::string::npos) << list->body;
}

// The search page works without a script: the form keeps the question, the answer lists
// the rows leading to their pages, with their sections and the hits marked; what the reader
// typed is text, never markup.
TEST(Serve, theSearchPageListsTheRowsWithTheirSnippets)
{
    Running server({kLaw});
    const auto home = server.get("/");
    ASSERT_TRUE(home);
    EXPECT_NE(home->body.find("<a href=\"/libraries/0/\">law</a>"), std::string::npos) << home->body;
    const auto found = server.get("/libraries/0/?q=" + encoded("налог") + "&type=exact");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->status, 200);
    for (const char *part : {"value=\"налог\"", "<p class=\"status\">Найдено документов: 2</p>",
                             "<a href=\"/libraries/0/files/docs/nalog.htm?mark=%D0%9D%D0%90%D0%9B%D0%9E%D0%93\">"
                             "Закон о налогах</a>",
                             "<div class=\"section\">Кодексы</div>", "Налоговый кодекс <mark>Налог</mark> и сбор"})
        EXPECT_NE(found->body.find(part), std::string::npos) << part << "\n" << found->body;
    // A page of the rows leads to the next.
    const auto first = server.get("/libraries/0/?q=" + encoded("налог") + "&rows=1");
    ASSERT_TRUE(first);
    EXPECT_NE(first->body.find("&amp;offset=1\">Дальше</a>"), std::string::npos) << first->body;
    const auto second = server.get("/libraries/0/?q=" + encoded("налог") + "&offset=1");
    ASSERT_TRUE(second);
    EXPECT_NE(second->body.find("<ol start=\"2\"><li><a href=\"/libraries/0/files/docs/nk.htm?mark="),
              std::string::npos)
        << second->body;
    EXPECT_EQ(second->body.find("Дальше"), std::string::npos);
    for (const char *target : {"/help", "/static/search.js", "/static/catalog.js", "/static/mark.js",
                               "/static/style.css", "/libraries/0/opensearch.xml"}) {
        const auto own = server.get(target);
        ASSERT_TRUE(own) << target;
        EXPECT_EQ(own->status, 200) << target;
    }
    EXPECT_NE(server.get("/libraries/0/opensearch.xml")->body.find("/libraries/0/?q={searchTerms}"), std::string::npos);
    const auto hostile = server.get("/libraries/0/?q=" + encoded("<script>alert(1)</script>"));
    ASSERT_TRUE(hostile);
    EXPECT_EQ(hostile->body.find("<script>"), std::string::npos);
    EXPECT_NE(hostile->body.find("&lt;script&gt;"), std::string::npos);
    EXPECT_NE(hostile->get_header_value("Content-Security-Policy").find("default-src 'self'"), std::string::npos);
}

// The catalog is read a section at a time, as the catalog window's tree opens: the way down
// to a section, its sections with the count of their entries, its documents with their pages.
TEST(Serve, theCatalogIsReadASectionAtATime)
{
    Running server({kLaw});
    const auto root = server.get("/api/v1/libraries/0/catalog");
    ASSERT_TRUE(root);
    const nlohmann::json top = nlohmann::json::parse(root->body);
    EXPECT_EQ(top["title"], "Библиотека");
    EXPECT_EQ(top["count"], 4);
    EXPECT_EQ(top["children"][0],
              nlohmann::json({{"node", 1}, {"title", "Кодексы"}, {"section", true}, {"children", 2}}));
    EXPECT_EQ(top["children"][2]["path"], "Docs\\Honor.htm");
    EXPECT_EQ(top["children"][2]["address"], "/libraries/0/files/Docs/Honor.htm");
    const auto codes = server.get("/api/v1/libraries/0/catalog?node=1&limit=1");
    ASSERT_TRUE(codes);
    const nlohmann::json section = nlohmann::json::parse(codes->body);
    EXPECT_EQ(section["way"], nlohmann::json::parse(R"([{"node":0,"title":"Библиотека"}])"));
    EXPECT_EQ(section["children"].size(), 1u);
    const auto page = server.get("/libraries/0/catalog?node=1&limit=1");
    ASSERT_TRUE(page);
    for (const char *part : {"<a href=\"/libraries/0/catalog?node=0\">Библиотека</a>", "<b>Кодексы</b>",
                             "<a href=\"/libraries/0/catalog?node=1&amp;offset=1\">Дальше</a>"})
        EXPECT_NE(page->body.find(part), std::string::npos) << part << "\n" << page->body;
    for (const char *target : {"/api/v1/libraries/0/catalog?node=99999", "/api/v1/libraries/0/catalog?node=-1",
                               "/api/v1/libraries/0/catalog?offset=x"}) {
        const auto refused = server.get(target);
        ASSERT_TRUE(refused);
        EXPECT_GE(refused->status, 400) << target;
    }
}

// A page opened from a result carries the words the search found: the page is served as it
// is with the script that marks them before its </body> (or at its end); a page opened
// otherwise is served byte for byte, and a word in the address is data, never markup.
TEST(Serve, aPageOpenedFromAResultMarksTheWordsFound)
{
    test::TempLibrary copy;
    fs::copy(kLaw, copy.path() + "/law", fs::copy_options::recursive);
    const std::string library = copy.path() + "/law";
    copy.write("law/docs/bare.htm", "<p>\xcd\xe0\xeb\xee\xe3");
    copy.write("law/docs/bare.xhtml", "<?xml version=\"1.0\"?><p>Налог</p>");
    Running server({library});
    const std::string script = "<script src=\"/static/mark.js\" defer=\"defer\" data-fragments=\"0\" data-words=\"";
    const std::string nalog = "[&quot;\\u041d\\u0410\\u041b\\u041e\\u0413&quot;]";
    const struct {
        std::string target;
        std::string expected; // a part of the page
        bool marked;
    } pages[] = {
        {"/libraries/0/files/docs/nk.htm?mark=" + encoded("НАЛОГ"), script + nalog + "\"></script></body></html>",
         true},
        {"/libraries/0/files/docs/bare.htm?mark=" + encoded("НАЛОГ"), "\xe3" + script + nalog + "\"></script>", true},
        {"/libraries/0/files/docs/bare.htm?mark=" + encoded("НАЛОГ") + "&fragments=1",
         "<script src=\"/static/mark.js\" defer=\"defer\" data-fragments=\"1\"", true},
        {"/libraries/0/files/docs/bare.xhtml?mark=" + encoded("НАЛОГ"), "<p>Налог</p>", false},
        {"/libraries/0/files/docs/bare.htm?mark=" + encoded("\"><b>x"),
         "[&quot;\\&quot;&gt;&lt;b&gt;x&quot;]\"></script>", true},
        {"/libraries/0/files/docs/bare.htm?mark=" + encoded("日本"), "<p>\xcd\xe0\xeb\xee\xe3", false},
        {"/libraries/0/files/docs/bare.htm", "<p>\xcd\xe0\xeb\xee\xe3", false},
    };
    for (const auto &p : pages) {
        const auto answer = server.get(p.target);
        ASSERT_TRUE(answer) << p.target;
        EXPECT_EQ(answer->status, 200) << p.target;
        EXPECT_NE(answer->body.find(p.expected), std::string::npos) << p.target << "\n" << answer->body;
        EXPECT_EQ(answer->body.find("mark.js") != std::string::npos, p.marked) << p.target;
    }
    // The search page's rows lead there with the words found.
    const auto found = server.get("/libraries/0/?q=" + encoded("нал") + "&type=mask");
    ASSERT_TRUE(found);
    EXPECT_NE(found->body.find("nk.htm?mark=%D0%9D%D0%90%D0%9B&amp;fragments=1\""), std::string::npos) << found->body;
}

// Clients that send a byte now and then, two hundred at once, hold a connection each and
// no more: a reader who asks meanwhile is answered.
TEST(Serve, slowClientsDoNotKeepOthersWaiting)
{
    Running server({kLaw});
    std::vector<int> slow;
    for (int i = 0; i < 200; ++i) {
        const int fd = connectTo(server.port());
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, "GET /api", 8, MSG_NOSIGNAL), 8); // and nothing more for now
        slow.push_back(fd);
    }
    const auto answer = server.get("/api/v1/libraries/0/search?q=" + encoded("налог"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    // Answered while every slow client still held its connection: none had to be dropped
    // (for taking too long) to make room.
    std::size_t open = 0;
    for (const int fd : slow) {
        char byte = 0;
        open += ::recv(fd, &byte, 1, MSG_DONTWAIT) < 0 && errno == EAGAIN ? 1 : 0;
    }
    EXPECT_EQ(open, slow.size());
    for (const int fd : slow)
        ::close(fd);
}

// A request past what the server reads (an address or a header line of a megabyte, a body,
// a method it does not answer) is refused at once, and a question at the bounds (a logical
// query of 4 KB of terms) is answered: neither takes the server's memory or its time.
TEST(Serve, requestsPastTheBoundsAreRefusedAndTheServerGoesOn)
{
    Running server({kLaw});
    const std::string megabyte(1 << 20, 'a');
    std::string terms;
    while (terms.size() + 8 < 4096)
        terms += "\xd0\xb0 | "; // "а | "
    const struct {
        std::string request;
        std::string status; // the answer's status code
    } requests[] = {
        {"GET /api/v1/libraries/0/search?q=" + megabyte + " HTTP/1.1\r\nHost: x\r\n\r\n", "414"},
        {"GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + megabyte + "\r\n\r\n", "431"},
        {"POST /api/v1/libraries/0/search HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nq=abc", "405"},
        {"GET /api/v1/libraries/0/search?type=logical&q=" + encoded(terms) + " HTTP/1.1\r\nHost: x\r\n\r\n", "200"},
        {"GET /libraries/0 HTTP/1.1\r\nHost: x\r\n\r\n", "301"},
        {"GET /nowhere HTTP/1.1\r\nHost: x\r\n\r\n", "404"},
    };
    for (const auto &r : requests) {
        const std::string status = rawStatus(server.port(), r.request);
        EXPECT_EQ(status.substr(0, 12), "HTTP/1.1 " + r.status) << r.request.substr(0, 60);
        const auto after = server.get("/api/v1/libraries");
        ASSERT_TRUE(after) << r.request.substr(0, 60);
        EXPECT_EQ(after->status, 200);
    }
}

// Many readers asking the slowest question at once: each is answered, or told at once that
// the server is busy, never kept waiting without end.
TEST(Serve, manyQuestionsAtOnceAreAnsweredOrToldTheServerIsBusy)
{
    Limits limits;
    limits.answers = 1;
    limits.turnWaitSeconds = 0;
    Server server({kLaw}, limits);
    const int port = server.bind("127.0.0.1", 0);
    std::thread serving([&] { server.run(); });
    std::vector<std::thread> readers;
    std::mutex mutex;
    std::map<int, int> statuses;
    for (int i = 0; i < 32; ++i)
        readers.emplace_back([&] {
            httplib::Client client("127.0.0.1", port);
            const auto answer = client.Get("/api/v1/libraries/0/search?type=mask&snippets=1&q=" + encoded("а"));
            std::lock_guard lock(mutex);
            ++statuses[answer ? answer->status : 0];
            if (answer && answer->status == 503) {
                EXPECT_EQ(answer->get_header_value("Retry-After"), "1");
            }
        });
    for (std::thread &reader : readers)
        reader.join();
    server.stop();
    serving.join();
    EXPECT_EQ(statuses[200] + statuses[503], 32) << "statuses other than 200 and 503";
    EXPECT_GE(statuses[200], 1);
}

// A second server on a port that one already listens on is told so, rather than sharing the
// port and taking half of its readers.
TEST(Serve, aPortInUseIsRefused)
{
    Running first({kLaw});
    Server second({kLaw});
    EXPECT_EQ(second.bind("127.0.0.1", first.port()), -1);
}

// Every way out of the library folder that an address can say is refused, and so are
// questions past the bounds; a page inside is served with its type and a policy that keeps
// its scripts from the API.
TEST(Serve, filesComeFromInsideTheLibraryOnlyAndBadRequestsGetClearErrors)
{
    test::TempLibrary outside;
    outside.write("secret.htm", "secret");
    test::TempLibrary copy;
    fs::copy(kLaw, copy.path() + "/law", fs::copy_options::recursive);
    const std::string library = copy.path() + "/law";
    fs::create_symlink(outside.path() + "/secret.htm", library + "/docs/link.htm");
    ASSERT_EQ(::mkfifo((library + "/docs/fifo.htm").c_str(), 0600), 0);
    Running server({library});
    const auto page = server.get("/libraries/0/files/docs/nalog.htm");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->get_header_value("Content-Security-Policy").find("sandbox"), std::string::npos);
    EXPECT_NE(page->get_header_value("Content-Type").find("text/html"), std::string::npos);
    const struct {
        std::string target;
        int status;
    } refused[] = {
        {"/libraries/0/files/docs/../../secret.htm", 404},
        {"/libraries/0/files/..%2f..%2fsecret.htm", 404},
        {"/libraries/0/files/%2e%2e/%2e%2e/secret.htm", 404},
        {"/libraries/0/files/docs%5c..%5c..%5csecret.htm", 404},
        {"/libraries/0/files/" + encoded(outside.path() + "/secret.htm"), 404},
        {"/libraries/0/files/docs/link.htm", 404},
        {"/libraries/0/files/docs/fifo.htm", 404},
        {"/libraries/1/files/docs/nalog.htm", 404},
        {"/libraries/99999999999999999999/search?q=a", 404},
        {"/api/v1/libraries/0/search?q=" + std::string(5000, 'a'), 414},
        {"/api/v1/libraries/0/search?q=" + encoded("\xff\xfe"), 400},
        {"/api/v1/libraries/0/search?q=a&scope=everywhere", 400},
        {"/api/v1/libraries/0/search?q=a&rows=-1", 400},
        {"/api/v1/libraries/0/search?q=a&offset=x", 400},
        {"/api/v1/libraries/0/search?q=" + encoded("日本"), 400},
    };
    for (const auto &r : refused) {
        const auto answer = server.get(r.target);
        ASSERT_TRUE(answer) << r.target;
        EXPECT_EQ(answer->status, r.status) << r.target;
        EXPECT_EQ(answer->body.find("secret"), std::string::npos) << r.target;
    }
}

} // namespace
} // namespace lexarium::serve
