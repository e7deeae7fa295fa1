#pragma once

#include "cli/ask.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// lexarium-serve: libraries read over HTTP, by any browser on the network, through the same
// window models as the desktop program and lexarium-cli.
namespace lexarium::serve {

// Bounds a request cannot pass, whatever it asks.
struct Limits {
    std::size_t longestQuery = 4096; // bytes of UTF-8 in q=
    // Connections served at once: each has a thread, which mostly waits on its reader, so
    // that readers on slow links (or clients that send a byte a second) leave room for the
    // others. Past it, connections wait to be taken.
    unsigned connections = 256;
    unsigned answers = 4;     // questions answered at once (the work); more wait their turn
    int timeoutSeconds = 5;   // for each read of a request and each write of an answer
    int turnWaitSeconds = 10; // a question waits for a turn so long at most, then is refused (503)
};

class Server final
{
public:
    // `libraries`: the library folders, numbered from 0 in the addresses.
    explicit Server(std::vector<std::string> libraries, Limits limits = {});
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Binds `address` at `port` (0: any free port); the port bound, or -1.
    int bind(const std::string &address, int port);
    // Answers until stop() is called; false when it could not listen.
    bool run();
    void stop();

private:
    void route();
    std::vector<std::string> names() const;
    // The question a request's parameters ask (q, scope, type, order, forms, snippets, rows);
    // false, with the error answered, for one past the bounds or not understood.
    bool readQuestion(const httplib::Request &request, httplib::Response &response, cli::Question &question) const;
    // A question is answered while holding one of the `answers` turns; false, with the
    // refusal answered, when none came free in time.
    template <typename Work> bool inTurn(httplib::Response &response, Work &&work);

    std::vector<std::string> m_libraries;
    Limits m_limits;
    std::mutex m_turnsMutex;
    std::condition_variable m_turnFree;
    unsigned m_turnsTaken = 0;
    std::atomic<int> m_listening{-1}; // the listening socket, as httplib made it, until stopped
    std::unique_ptr<httplib::Server> m_http;
};

} // namespace lexarium::serve
