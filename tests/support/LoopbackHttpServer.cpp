/*
 * Answers HTTP requests on a loopback port from one background thread. The constructor opens the
 * listener and a wake pipe, then starts run(), which polls, collects the bytes of each connection
 * and hands them to answer(); that fills the output which later rounds of run() send. Test threads
 * come in through serve(), requests() and requestCount(), and m_lock guards what these share with
 * answer(): m_fixtures and m_requests. The destructor joins the thread before it closes the
 * descriptors.
 */
#include "tests/support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

    const char* reasonPhrase(int status)
    {
        switch (status) {
        case 200:
            return "OK";
        case 304:
            return "Not Modified";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
        }
    }

    void setNonBlocking(int socket)
    {
        ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL, 0) | O_NONBLOCK);
    }

} // namespace

LoopbackHttpServer::LoopbackHttpServer()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname() below writes the choice into
    // address, from which m_port is taken.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(m_listener, 16) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(m_listener);
        throw std::runtime_error("bind or listen failed");
    }
    m_port = ntohs(address.sin_port);
    // run() accepts until accept4() fails, so a blocking listener would hold the thread there once
    // no client is waiting.
    setNonBlocking(m_listener);
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(m_listener);
        throw std::runtime_error("pipe failed");
    }
    m_wakeRead = pipeEnds[0];
    m_wakeWrite = pipeEnds[1];
    m_thread = std::thread([this] { run(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // Set before the write, so that the thread woken by the byte finds the flag and leaves its
    // loop.
    m_stopping = true;
    char byte = 0;
    (void)!::write(m_wakeWrite, &byte, 1);
    // run() polls these descriptors until it returns, so closing them has to wait for the join.
    m_thread.join();
    ::close(m_listener);
    ::close(m_wakeRead);
    ::close(m_wakeWrite);
}

std::string LoopbackHttpServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void LoopbackHttpServer::serve(const std::string& path, Fixture fixture)
{
    std::lock_guard guard(m_lock);
    m_fixtures[path] = std::move(fixture);
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const
{
    std::lock_guard guard(m_lock);
    return m_requests;
}

size_t LoopbackHttpServer::requestCount() const
{
    std::lock_guard guard(m_lock);
    return m_requests.size();
}

void LoopbackHttpServer::answer(Connection& connection)
{
    // Called after each read: until the blank line that ends the headers has come, the input is
    // kept and the next read adds to it.
    size_t end = connection.input.find("\r\n\r\n");
    if (end == std::string::npos)
        return;
    Request request;
    std::string head = connection.input.substr(0, end);
    size_t lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    size_t space = requestLine.find(' ');
    size_t secondSpace = requestLine.find(' ', space + 1);
    request.method = requestLine.substr(0, space);
    // For "GET /a.xml HTTP/1.1" the spaces are at 3 and 10, so this takes 6 characters from 4:
    // "/a.xml". Without a second space the count is huge and substr() stops at the end of the
    // line.
    request.path = space == std::string::npos ? std::string() : requestLine.substr(space + 1, secondSpace - space - 1);
    size_t position = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (position < head.size()) {
        size_t next = head.find("\r\n", position);
        std::string line = head.substr(position, next == std::string::npos ? std::string::npos : next - position);
        position = next == std::string::npos ? head.size() : next + 2;
        size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(0, colon);
        for (auto& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        size_t valueStart = line.find_first_not_of(' ', colon + 1);
        // A header sent twice keeps its last value.
        request.headers[name] = valueStart == std::string::npos ? std::string() : line.substr(valueStart);
    }

    Fixture fixture;
    {
        // Recorded before the answer is sent, so a client that has its answer finds its request in
        // requests(). The fixture is copied, so that the response can be put together without the
        // lock.
        std::lock_guard guard(m_lock);
        m_requests.push_back(request);
        auto found = m_fixtures.find(request.path);
        if (found != m_fixtures.end())
            fixture = found->second;
        else
            fixture = Fixture { 404, {}, "not found", 0 };
    }
    std::string response = "HTTP/1.1 " + std::to_string(fixture.status) + " " + reasonPhrase(fixture.status) + "\r\n";
    for (auto& [name, value] : fixture.headers)
        response += name + ": " + value + "\r\n";
    response += "Connection: close\r\n";
    if (fixture.chunkSize) {
        response += "Transfer-Encoding: chunked\r\n\r\n";
        // A body of 10 bytes with a chunkSize of 4 goes out as chunks of 4, 4 and 2, then the zero
        // chunk that ends it; an empty body sends the zero chunk alone.
        for (size_t offset = 0; offset < fixture.body.size(); offset += fixture.chunkSize) {
            std::string chunk = fixture.body.substr(offset, fixture.chunkSize);
            char size[32];
            std::snprintf(size, sizeof(size), "%zx\r\n", chunk.size());
            response += size + chunk + "\r\n";
        }
        response += "0\r\n\r\n";
    } else
        response += "Content-Length: " + std::to_string(fixture.body.size()) + "\r\n\r\n" + fixture.body;
    connection.output = std::move(response);
    connection.answered = true;
}

void LoopbackHttpServer::run()
{
    std::vector<Connection> connections;
    while (!m_stopping) {
        std::vector<pollfd> polled { { m_wakeRead, POLLIN, 0 }, { m_listener, POLLIN, 0 } };
        for (auto& connection : connections)
            polled.push_back({ connection.socket, short(connection.answered ? POLLOUT : POLLIN), 0 });
        // An interrupting signal leaves every revents at zero, so the round does nothing and polls
        // again.
        if (::poll(polled.data(), polled.size(), 1000) < 0 && errno != EINTR)
            break;
        if (polled[1].revents & POLLIN) {
            int client;
            while ((client = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0) {
                Connection connection;
                connection.socket = client;
                connections.push_back(std::move(connection));
            }
        }
        // Connections accepted just above have no entry in polled and wait for the next round:
        // with 3 polled and 2 new ones, i stops after 2. Closed ones stay in the vector until the
        // loop is done, since erasing them here would shift the others away from their entries.
        for (size_t i = 0; i + 2 < polled.size() && i < connections.size(); ++i) {
            auto& connection = connections[i];
            short events = polled[i + 2].revents;
            if (!events)
                continue;
            if (!connection.answered && (events & (POLLIN | POLLHUP))) {
                char buffer[4096];
                ssize_t got = ::recv(connection.socket, buffer, sizeof(buffer), 0);
                if (got <= 0) {
                    ::close(connection.socket);
                    connection.socket = -1;
                    continue;
                }
                connection.input.append(buffer, size_t(got));
                answer(connection);
            }
            if (connection.answered && (events & POLLOUT)) {
                // A partial send moves sent on, and the rest follows when the socket is writable
                // again. MSG_NOSIGNAL makes a peer that has gone an error here instead of a
                // SIGPIPE for the test process.
                ssize_t put = ::send(connection.socket, connection.output.data() + connection.sent,
                    connection.output.size() - connection.sent, MSG_NOSIGNAL);
                if (put > 0)
                    connection.sent += size_t(put);
                if (put < 0 || connection.sent == connection.output.size()) {
                    ::close(connection.socket);
                    connection.socket = -1;
                }
            }
        }
        std::erase_if(connections, [](const Connection& connection) { return connection.socket < 0; });
    }
    for (auto& connection : connections)
        ::close(connection.socket);
}

} // namespace testsupport
