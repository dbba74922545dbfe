#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

// A small HTTP/1.1 server on 127.0.0.1 with an ephemeral port, for tests that load URLs. It answers each request
// from a table of fixtures by path (404 for any other path) and closes the connection after the answer. One thread
// polls the listening socket and the open connections; requests are recorded.
class LoopbackHttpServer {
public:
    struct Fixture {
        int status { 200 };
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        // Sent with chunked transfer encoding, in chunks of this many bytes (0: with a Content-Length).
        size_t chunkSize { 0 };
    };
    struct Request {
        std::string method;
        std::string path;
        std::map<std::string, std::string> headers; // lower-cased names
    };

    // Starts listening; throws std::runtime_error when no socket can be had.
    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    uint16_t port() const { return m_port; }
    // "http://127.0.0.1:<port><path>"
    std::string url(const std::string& path) const;

    void serve(const std::string& path, Fixture);
    std::vector<Request> requests() const;
    size_t requestCount() const;

private:
    struct Connection {
        int socket { -1 };
        std::string input;
        std::string output;
        size_t sent { 0 };
        bool answered { false };
    };
    void run();
    void answer(Connection&);

    int m_listener { -1 };
    int m_wakeRead { -1 };
    int m_wakeWrite { -1 };
    uint16_t m_port { 0 };
    std::atomic<bool> m_stopping { false };
    mutable std::mutex m_lock;
    std::map<std::string, Fixture> m_fixtures;
    std::vector<Request> m_requests;
    std::thread m_thread;
};

} // namespace testsupport
