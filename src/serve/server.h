#pragma once

#include "cli/ask.h"

#include <cstddef>
#include <memory>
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
    unsigned threads = 4;            // requests answered at once; more wait their turn
    int timeoutSeconds = 5;          // to read a request, or to write an answer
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
    std::vector<std::string> m_libraries;
    Limits m_limits;
    std::unique_ptr<httplib::Server> m_http;
};

} // namespace lexarium::serve
