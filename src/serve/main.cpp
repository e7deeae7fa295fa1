// lexarium-serve: libraries read over HTTP by any browser, through the same window models
// as the desktop program.

#include "server.h"

#include <CLI/CLI.hpp>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <thread>

namespace {

// A signal handler receives nothing but the signal's number, so the server reaches it through this
// global. Null, before the port is bound and after run returns, makes the handler do nothing.
lexarium::serve::Server *g_server = nullptr;

extern "C" void stopServing(int)
{
    // httplib's stop only closes the listening socket and sets a flag: safe from a handler.
    if (g_server)
        g_server->stop();
}

} // namespace

int main(int argc, char **argv)
{
    CLI::App app{"Lexarium: serve libraries to browsers over HTTP.", "lexarium-serve"};
    std::string address = "127.0.0.1";
    int port = 8080;
    std::vector<std::string> libraries;
    bool version = false;
    app.add_option("--address", address,
                   "the address to listen on (default 127.0.0.1, this machine alone; 0.0.0.0 for the network)");
    app.add_option("--port", port, "the port to listen on (default 8080; 0 for any free one)")
        ->check(CLI::Range(0, 65535));
    app.add_flag("--version", version, "print the version");
    app.add_option("LIBRARY_DIR", libraries, "the library folders to serve, numbered from 0")
        ->check(CLI::ExistingDirectory);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &error) {
        // A request for help also arrives as a ParseError; exit prints what belongs to the error
        // and returns the exit code, 0 for help.
        return app.exit(error);
    }
    if (version) {
        std::cout << "lexarium-serve " << LEXARIUM_VERSION << "\n";
        return 0;
    }
    if (libraries.empty()) {
        std::cerr << "lexarium-serve: name at least one library folder\n";
        return 2;
    }
    // With /srv as the current folder, "a/../lib" becomes "/srv/lib".
    for (std::string &library : libraries)
        library = std::filesystem::absolute(library).lexically_normal().string();
    lexarium::serve::Server server(libraries);
    const int bound = server.bind(address, port);
    if (bound < 0) {
        std::cerr << "lexarium-serve: cannot listen on " << address << " port " << port << "\n";
        return 1;
    }
    // The pointer is set before the handlers are installed, so a signal that reaches stopServing
    // finds the server.
    g_server = &server;
    for (const int signal : {SIGINT, SIGTERM})
        std::signal(signal, stopServing);
    // The port printed is the one bound, which differs from the one asked for when that was 0.
    std::cout << "lexarium-serve: http://" << address << ":" << bound << "/ (" << libraries.size()
              << (libraries.size() == 1 ? " library" : " libraries") << ")" << std::endl;
    // Blocks until stop is called; the pointer is cleared next, before the server is destroyed at
    // the end of main.
    const bool served = server.run();
    g_server = nullptr;
    return served ? 0 : 1;
}
