/*
 * A single background thread polls a loopback listener, accepts a connection, answers it and
 * closes it before taking the next, so a slow route holds up the clients queued behind it. Each
 * answer looks the requested path up in a route table that tests may change at any time under a
 * mutex. The table and the counters are what the two sides share, and the counters are atomics so
 * that a test can read them while an answer is still being written.
 */
#include "tests/support/FixtureHttpServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

    const char* reason(int status)
    {
        switch (status) {
        case 200:
            return "OK";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
        }
    }

    bool sendAll(int connection, const char* bytes, size_t length)
    {
        // One send may take fewer bytes than it was given, so the loop moves on by what was taken
        // until nothing is left. MSG_NOSIGNAL turns a client that hung up into a failed call;
        // without it SIGPIPE would end the test process.
        while (length) {
            ssize_t sent = send(connection, bytes, length, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            bytes += sent;
            length -= static_cast<size_t>(sent);
        }
        return true;
    }

} // namespace

FixtureHttpServer::FixtureHttpServer()
{
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    if (m_listener < 0)
        throw std::runtime_error("no socket");
    int yes = 1;
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname reads back below for urlFor.
    address.sin_port = 0;
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 || listen(m_listener, 8) < 0)
        throw std::runtime_error("cannot listen on the loopback interface");
    socklen_t length = sizeof address;
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    // Started last, because serve uses the listener as soon as the thread runs.
    m_thread = std::thread([this] { serve(); });
}

FixtureHttpServer::~FixtureHttpServer()
{
    // The flag is set before the shutdown, so a loop woken by it sees the flag and ends. The
    // listener is closed after the join, since the thread may still be polling that descriptor. An
    // answer under way is finished first, stalls included.
    m_stopping = true;
    shutdown(m_listener, SHUT_RDWR);
    m_thread.join();
    close(m_listener);
}

void FixtureHttpServer::setRoute(const std::string& path, Route route)
{
    std::lock_guard lock(m_mutex);
    m_routes[path] = std::move(route);
}

std::string FixtureHttpServer::urlFor(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void FixtureHttpServer::serve()
{
    while (!m_stopping) {
        pollfd waiting { m_listener, POLLIN, 0 };
        if (poll(&waiting, 1, 100) <= 0)
            continue;
        int connection = accept(m_listener, nullptr, nullptr);
        if (connection < 0)
            continue;
        int yes = 1;
        setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        answer(connection);
        close(connection);
    }
}

void FixtureHttpServer::answer(int connection)
{
    std::string request;
    char buffer[2048];
    // The head may arrive in several reads, so it is gathered up to its blank line. A client that
    // closes earlier gets no answer and is not counted.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        ssize_t count = recv(connection, buffer, sizeof buffer, 0);
        if (count <= 0)
            return;
        request.append(buffer, static_cast<size_t>(count));
    }
    ++m_requests;
    // For "GET /feed.xml HTTP/1.1" the spaces are at 3 and 13, so the path is the 9 characters
    // from 4. A query string stays part of the key.
    auto firstSpace = request.find(' ');
    auto secondSpace = request.find(' ', firstSpace + 1);
    std::string path = request.substr(firstSpace + 1, secondSpace - firstSpace - 1);

    Route route;
    bool found;
    {
        // The route is copied out under the lock, so setRoute need not wait for stalls and slow
        // writes, and an answer already begun keeps the route it found.
        std::lock_guard lock(m_mutex);
        auto entry = m_routes.find(path);
        found = entry != m_routes.end();
        if (found)
            route = entry->second;
    }
    if (!found) {
        route.status = 404;
        route.body = "<html><body>Not here</body></html>";
    }

    std::string head = "HTTP/1.1 " + std::to_string(route.status) + " " + reason(route.status) + "\r\n";
    if (!route.redirectTo.empty())
        head += "Location: " + urlFor(route.redirectTo) + "\r\n";
    for (const auto& line : route.headers)
        head += line + "\r\n";
    head += "Content-Type: application/xml\r\nContent-Length: " + std::to_string(route.body.size())
        + "\r\nConnection: close\r\n\r\n";
    if (!sendAll(connection, head.data(), head.size()))
        return;
    if (route.stallSeconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(route.stallSeconds));
    // With a body of 1000 bytes, cutAfter 600 and chunkSize 250, the pieces are 250, 250 and 100;
    // the client was promised 1000 and sees the connection close at 600.
    size_t total = std::min(route.body.size(), route.cutAfter);
    size_t piece = route.chunkSize ? route.chunkSize : std::max<size_t>(total, 1);
    m_lastBodyBytesSent = 0;
    for (size_t offset = 0; offset < total; offset += piece) {
        if (!sendAll(connection, route.body.data() + offset, std::min(piece, total - offset)))
            return;
        m_lastBodyBytesSent += std::min(piece, total - offset);
        // The pause also follows the last piece, so the connection closes after it. Without a set
        // delay, chunked bodies still get a short gap between writes.
        if (route.pieceDelaySeconds > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(route.pieceDelaySeconds));
        else if (route.chunkSize)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

} // namespace testsupport
