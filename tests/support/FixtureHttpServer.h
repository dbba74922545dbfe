#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// An HTTP/1.1 server on 127.0.0.1 (an ephemeral port) that serves fixtures for the loading tests, one connection at
// a time on a thread of its own. A route gives the status, the body, the size of the pieces the body is written
// in, a stall before the body or a pause after each piece, a cut-off after so many bytes (the announced length stays
// the whole body), a redirect, or further headers.
class FixtureHttpServer {
public:
    struct Route {
        int status { 200 };
        std::string body;
        size_t chunkSize { 0 }; // 0: the body in one write
        double stallSeconds { 0 };
        size_t cutAfter { std::string::npos };
        std::string redirectTo; // a path on this server
        // Further header lines ("Content-Encoding: gzip", "Location: file:///etc/passwd").
        std::vector<std::string> headers;
        // A pause after each piece of the body, for a slow drip.
        double pieceDelaySeconds { 0 };
    };

    FixtureHttpServer();
    ~FixtureHttpServer();

    void setRoute(const std::string& path, Route);
    std::string urlFor(const std::string& path) const;
    int requestCount() const { return m_requests; }
    // Body bytes the last answer got onto the connection before it ended.
    size_t lastBodyBytesSent() const { return m_lastBodyBytesSent; }

private:
    void serve();
    void answer(int connection);

    int m_listener { -1 };
    int m_port { 0 };
    std::atomic<bool> m_stopping { false };
    std::atomic<int> m_requests { 0 };
    std::atomic<size_t> m_lastBodyBytesSent { 0 };
    std::mutex m_mutex;
    std::map<std::string, Route> m_routes;
    std::thread m_thread;
};

} // namespace testsupport
