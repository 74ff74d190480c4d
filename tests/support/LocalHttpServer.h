/*
 * Answers HTTP requests one at a time on a background thread, with replies fixed by the request's
 * path. The constructor binds and listens, then starts serve(), which accepts connections and
 * hands each to answer(); that reads the request, notes its path, replies and closes, except for
 * the endless and the unanswered paths. The test's thread shares paths_ under the mutex and the
 * atomic stop_ flag. The destructor sets the flag and joins the thread before it closes the
 * sockets.
 */
#pragma once

// A real HTTP server on 127.0.0.1, on a thread of its own, for the tests of
// the desktop HTTP service and of the game's probe in play.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quibbix::test {

// One request per connection, answered by its path:
//   /ok 200, /empty 204, /moved 301 to /ok, /missing 404, /broken 500,
//   /to-file and /to-ftp 302 to those schemes, /big 200 with 4 MiB,
//   /stream 200 with a body that never ends,
//   /silent never answered (held open until the server stops),
//   /echo 200 with the request's method, its JSON and bearer headers and its body.
class LocalHttpServer {
public:
    LocalHttpServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port, which getsockname() reads back below for url().
        address.sin_port = 0;
        const int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0) {
            ADD_FAILURE() << "cannot listen on 127.0.0.1";
            return;
        }
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // The socket is already listening here, so a client may connect as soon as the constructor
        // returns, even before the thread first polls.
        thread_ = std::thread([this] { serve(); });
    }
    ~LocalHttpServer() {
        // The order matters: once the thread is joined, nothing else polls the listener or adds to
        // held_, so both can be closed without a lock.
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        for (const int held : held_) {
            ::close(held);
        }
        ::close(listener_);
    }
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    // Returns a copy made under the lock, since the server's thread may be adding a path
    // meanwhile.
    std::vector<std::string> paths() {
        const std::lock_guard lock(mutex_);
        return paths_;
    }

private:
    void serve() {
        while (!stop_) {
            pollfd ready{listener_, POLLIN, 0};
            // The short timeout lets an idle loop look at stop_ about every 20 ms; a blocking
            // accept() would keep the destructor waiting in join().
            if (::poll(&ready, 1, 20) <= 0) {
                continue;
            }
            const int connection = ::accept(listener_, nullptr, nullptr);
            if (connection >= 0) {
                answer(connection);
            }
        }
    }

    void answer(int connection) {
        std::string request;
        char buffer[2048];
        // The head may come in several pieces, so reading goes on to the blank line. A client that
        // sends nothing for two seconds, or a head that reaches 64 KiB, ends the reading, and
        // whatever has come is used.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            pollfd ready{connection, POLLIN, 0};
            if (::poll(&ready, 1, 2000) <= 0) {
                break;
            }
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0) {
                break;
            }
            request.append(buffer, static_cast<std::size_t>(got));
        }
        const auto headEnd = request.find("\r\n\r\n");
        const auto lengthAt = request.find("Content-Length: ");
        // Only a length inside the head counts, not the same words in a body. The 16 skips
        // "Content-Length: " itself. With the head ending at 120 and a length of 5, reading goes
        // on to 129 bytes: the head, the four bytes of the blank line and the body.
        if (headEnd != std::string::npos && lengthAt != std::string::npos && lengthAt < headEnd) {
            const std::size_t length = std::stoul(request.substr(lengthAt + 16));
            while (request.size() < headEnd + 4 + length) {
                pollfd ready{connection, POLLIN, 0};
                if (::poll(&ready, 1, 2000) <= 0) {
                    break;
                }
                const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
                if (got <= 0) {
                    break;
                }
                request.append(buffer, static_cast<std::size_t>(got));
            }
        }
        // The path lies between the first two spaces: in "POST /echo HTTP/1.1" it starts at 5 and
        // runs to the space at 10.
        const auto pathStart = request.find(' ') + 1;
        const std::string path = request.substr(pathStart, request.find(' ', pathStart) - pathStart);
        {
            const std::lock_guard lock(mutex_);
            // Noted before any reply goes out, so a client that has its answer will find its path
            // in paths().
            paths_.push_back(path);
        }
        if (path == "/silent") {
            // Kept open, so that the client sees neither an answer nor a hang-up; the destructor
            // closes it.
            held_.push_back(connection);
            return;
        }
        std::string head;
        std::string body = "body";
        if (path == "/ok") {
            head = "200 OK";
        } else if (path == "/empty") {
            head = "204 No Content";
            body.clear();
        } else if (path == "/moved") {
            // The Location header rides along in `head`, which is put between "HTTP/1.1 " and the
            // line end that precedes Content-Length.
            head = "301 Moved Permanently\r\nLocation: /ok";
        } else if (path == "/to-file") {
            head = "302 Found\r\nLocation: file:///etc/hostname";
        } else if (path == "/to-ftp") {
            head = "302 Found\r\nLocation: ftp://127.0.0.1:" + std::to_string(port_) + "/ok";
        } else if (path == "/stream") {
            stream(connection);
            return;
        } else if (path == "/big") {
            head = "200 OK";
            body.assign(4U << 20U, 'x');
        } else if (path == "/echo") {
            head = "200 OK";
            // The match is exact, letter case and spacing included, so a header spelled otherwise
            // counts as "no".
            const auto has = [&request](const char* header) {
                return request.find(header) != std::string::npos ? "yes" : "no";
            };
            // A JSON POST of {"a":1} without the expected token comes back as: POST json=yes
            // bearer=no {"a":1}
            body = request.substr(0, request.find(' ')) + " json=" + has("Content-Type: application/json") +
                   " bearer=" + (request.find("Authorization: Bearer t0ken\r\n") != std::string::npos ? "yes" : "no") +
                   " " + (headEnd != std::string::npos ? request.substr(headEnd + 4) : std::string());
        } else if (path == "/broken") {
            head = "500 Internal Server Error";
        } else {
            head = "404 Not Found";
        }
        std::string response = "HTTP/1.1 " + head + "\r\nContent-Length: " + std::to_string(body.size()) +
                               "\r\nConnection: close\r\n\r\n" + body;
        std::size_t sent = 0;
        while (sent < response.size()) {
            // send() may take only part of a large body, hence the loop. MSG_NOSIGNAL makes a
            // closed connection an error return instead of a SIGPIPE that would end the test
            // process.
            const ssize_t put = ::send(connection, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
            if (put <= 0) {
                break;  // the client hung up (a capped body)
            }
            sent += static_cast<std::size_t>(put);
        }
        ::close(connection);
    }

    // No length and no end: only a client that stops reading ends it.
    void stream(int connection) {
        const std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
        const std::string chunk(16U << 10U, 'x');
        bool open = ::send(connection, head.data(), head.size(), MSG_NOSIGNAL) > 0;
        // stop_ is looked at between chunks, so the destructor can end a stream too. While one
        // runs, the thread accepts no other connection.
        while (open && !stop_) {
            open = ::send(connection, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::close(connection);
    }

    int listener_ = -1;
    int port_ = 0;
    // Atomic because the test's thread sets it while the server's thread reads it.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> paths_;
    // Only the server's thread touches these until it has stopped.
    std::vector<int> held_;
};

}  // namespace quibbix::test
