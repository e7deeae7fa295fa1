#pragma once

#include "http.h"

#include "cli/ask.h"

#include <cstddef>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <semaphore.h>
#include <string>
#include <vector>

// lexarium-serve: libraries read over HTTP, by any browser on the network, through the same
// window models as the desktop program and lexarium-cli.
namespace lexarium::serve {

// Bounds a request cannot pass, whatever it asks.
struct Limits {
    std::size_t longestQuery = 4096; // bytes of UTF-8 in q=
    // Connections served at once, by a few threads that wait on all of them: readers on slow
    // links (or clients that send a byte a second) hold no thread. Past it, connections wait
    // to be taken.
    unsigned connections = 256;
    unsigned answers = 4;            // questions worked out at once; more wait their turn
    unsigned timeoutSeconds = 5;     // a connection idle so long is closed
    unsigned turnWaitSeconds = 10;   // a question waits for a turn so long at most, then is refused (503)
    std::size_t requestHead = 32768; // bytes of a request's line and headers
};

class Server final
{
public:
    // `libraries`: the library folders, numbered from 0 in the addresses.
    explicit Server(std::vector<std::string> libraries, Limits limits = {});
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Binds `address` at `port` (0: any free port) and answers from then on; the port bound,
    // or -1.
    int bind(const std::string &address, int port);
    // Returns when stop() is called (before or after), having closed the listening socket and
    // finished the answers under way; false when nothing was bound.
    bool run();
    // Safe in a signal handler.
    void stop();

    // The answer to one request, as the HTTP server asks for it (and a fuzz target does): a
    // question's answer is left as the response's work, to be done on an answering thread.
    void Answer(const HttpRequest &request, HttpResponse &response) const;

private:
    // The routes under "/libraries/N/" and "/api/v1/libraries/N/": `rest` is what follows.
    void answerLibraryPage(std::size_t library, const std::string &rest, const HttpRequest &request,
                           HttpResponse &response) const;
    void answerLibraryApi(std::size_t library, const std::string &rest, const HttpRequest &request,
                          HttpResponse &response) const;
    void answerFile(std::size_t library, const std::string &path, const HttpRequest &request,
                    HttpResponse &response) const;
    void answerSearchPage(std::size_t library, const HttpRequest &request, HttpResponse &response) const;
    // The catalog node a request names, as JSON, given to `take` as the response's work;
    // false, with the error answered, for parameters not understood.
    bool catalogOf(std::size_t library, const HttpRequest &request, HttpResponse &response,
                   std::function<void(const nlohmann::json &, HttpResponse &)> take) const;
    std::string name(std::size_t library) const; // its folder's name
    std::vector<std::string> names() const;
    // The question a request's parameters ask; false, with the error answered, for one past
    // the bounds or not understood.
    bool readQuestion(const HttpRequest &request, HttpResponse &response, cli::Question &question) const;
    std::vector<std::string> m_libraries;
    Limits m_limits;
    sem_t m_stopped; // posted by stop(), which a signal handler may call
    bool m_bound = false;
    HttpServer m_http; // last: stopped first, while the rest still stands
};

} // namespace lexarium::serve
