// The desktop HTTP service against a real server on 127.0.0.1 that the test
// runs on a thread of its own: statuses, a redirect, a refused connection, a
// server that never answers (ended by the time-out), refused schemes, and a
// body beyond the cap.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop/CurlHttpClient.h"
#include "desktop/DesktopGame.h"
#include "engine/GameObject.h"
#include "game/screens/InGamePopup.h"

namespace quibbix {
namespace {

// One request per connection, answered by its path:
//   /ok 200, /empty 204, /moved 301 to /ok, /missing 404, /broken 500,
//   /to-file and /to-ftp 302 to those schemes, /big 200 with 4 MiB,
//   /stream 200 with a body that never ends,
//   /silent never answered (held open until the server stops).
class LocalHttpServer {
public:
    LocalHttpServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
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
        thread_ = std::thread([this] { serve(); });
    }
    ~LocalHttpServer() {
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
    std::vector<std::string> paths() {
        const std::lock_guard lock(mutex_);
        return paths_;
    }

private:
    void serve() {
        while (!stop_) {
            pollfd ready{listener_, POLLIN, 0};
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
        const auto pathStart = request.find(' ') + 1;
        const std::string path = request.substr(pathStart, request.find(' ', pathStart) - pathStart);
        {
            const std::lock_guard lock(mutex_);
            paths_.push_back(path);
        }
        if (path == "/silent") {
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
        } else if (path == "/broken") {
            head = "500 Internal Server Error";
        } else {
            head = "404 Not Found";
        }
        std::string response = "HTTP/1.1 " + head + "\r\nContent-Length: " + std::to_string(body.size()) +
                               "\r\nConnection: close\r\n\r\n" + body;
        std::size_t sent = 0;
        while (sent < response.size()) {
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
        while (open && !stop_) {
            open = ::send(connection, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::close(connection);
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> paths_;
    // Only the server's thread touches these until it has stopped.
    std::vector<int> held_;
};

// A port on 127.0.0.1 that nothing listens on.
int closedPort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

// Polls as the game does, once a "frame", until the completion ran. The bound
// only keeps a broken client from hanging the run.
std::optional<HttpResult> fetch(CurlHttpClient& client, const std::string& url, int* completions = nullptr) {
    std::optional<HttpResult> result;
    int calls = 0;
    HttpRequest request = client.get(url, [&](const HttpResult& ended) {
        result = ended;
        ++calls;
    });
    EXPECT_EQ(calls, 0) << "never from inside get()";
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!result && std::chrono::steady_clock::now() < giveUp) {
        client.deliver();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (int i = 0; i < 5; ++i) {
        client.deliver();
    }
    if (completions != nullptr) {
        *completions = calls;
    }
    return result;
}

CurlHttpClient::Limits testLimits() {
    CurlHttpClient::Limits limits;
    limits.timeoutSeconds = 0.3;
    limits.maxBodyBytes = 64U << 10U;
    return limits;
}

struct FetchCase {
    const char* name;
    const char* path;
    int status;
    bool ok;
};

void PrintTo(const FetchCase& fetchCase, std::ostream* out) {
    *out << fetchCase.path;
}

class CurlFetchTest : public ::testing::TestWithParam<FetchCase> {};

TEST_P(CurlFetchTest, TheFinalStatusDecides) {
    LocalHttpServer server;
    CurlHttpClient client(testLimits());
    int completions = 0;
    const auto result = fetch(client, server.url(GetParam().path), &completions);
    ASSERT_TRUE(result) << "never completed";
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(result->status, GetParam().status);
    EXPECT_EQ(result->ok(), GetParam().ok) << result->error;
    EXPECT_FALSE(client.busy());
}

INSTANTIATE_TEST_SUITE_P(
    LocalServer, CurlFetchTest,
    ::testing::Values(FetchCase{"Ok", "/ok", 200, true}, FetchCase{"NoContent", "/empty", 204, true},
                      FetchCase{"MovedToOk", "/moved", 200, true}, FetchCase{"Missing", "/missing", 404, false},
                      FetchCase{"ServerError", "/broken", 500, false}, FetchCase{"BodyPastTheCap", "/big", 200, true},
                      FetchCase{"StreamPastTheCap", "/stream", 200, true}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(CurlHttpClient, ARedirectIsFollowedToItsTarget) {
    LocalHttpServer server;
    CurlHttpClient client(testLimits());
    ASSERT_TRUE(fetch(client, server.url("/moved")));
    EXPECT_EQ(server.paths(), (std::vector<std::string>{"/moved", "/ok"}));
}

TEST(CurlHttpClient, NoConnectionIsAFailure) {
    CurlHttpClient client(testLimits());
    const auto result = fetch(client, "http://127.0.0.1:" + std::to_string(closedPort()) + "/ok");
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->ok());
    EXPECT_EQ(result->status, 0);
}

TEST(CurlHttpClient, AServerThatNeverAnswersEndsAtTheTimeOut) {
    LocalHttpServer server;
    CurlHttpClient client(testLimits());
    const auto result = fetch(client, server.url("/silent"));
    ASSERT_TRUE(result) << "no time-out";
    EXPECT_FALSE(result->ok());
    EXPECT_EQ(result->status, 0);
    EXPECT_EQ(server.paths(), std::vector<std::string>{"/silent"}) << "the request did reach it";
}

// An empty address (no probe address in the settings) fails as well.
TEST(CurlHttpClient, OnlyHttpAndHttpsAreSpokenForTheAddressAndEveryRedirect) {
    LocalHttpServer server;
    CurlHttpClient client(testLimits());
    for (const std::string& url :
         {server.url("/to-file"), server.url("/to-ftp"), std::string("file:///etc/hostname"),
          "ftp://127.0.0.1:" + std::to_string(closedPort()) + "/", std::string("gopher://127.0.0.1/"),
          std::string("dict://127.0.0.1/"), std::string()}) {
        SCOPED_TRACE(url);
        const auto result = fetch(client, url);
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->ok());
    }
    EXPECT_EQ(server.paths(), (std::vector<std::string>{"/to-file", "/to-ftp"})) << "no redirect was followed";
}

TEST(CurlHttpClient, ADroppedRequestNeverCompletes) {
    LocalHttpServer server;
    CurlHttpClient client(testLimits());
    int calls = 0;
    {
        HttpRequest request = client.get(server.url("/silent"), [&calls](const HttpResult&) { ++calls; });
        client.deliver();
        EXPECT_TRUE(client.busy());
    }
    EXPECT_FALSE(client.busy());
    // Past the time-out: a transfer still running would have ended by now.
    const auto later = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < later) {
        client.deliver();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(calls, 0);
}

TEST(CurlHttpClient, ACompletionMayStartTheNextRequest) {
    LocalHttpServer server;
    CurlHttpClient client(testLimits());
    std::vector<int> statuses;
    HttpRequest second;
    HttpRequest first = client.get(server.url("/missing"), [&](const HttpResult& ended) {
        statuses.push_back(ended.status);
        second = client.get(server.url("/ok"), [&](const HttpResult& next) { statuses.push_back(next.status); });
    });
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (statuses.size() < 2 && std::chrono::steady_clock::now() < giveUp) {
        client.deliver();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(statuses, (std::vector<int>{404, 200}));
}

// The window in play: its probe goes to the server for real, and the answer
// reaches the game through the frames' input steps.
struct PlayCase {
    const char* path;
    bool popup;
};

void PrintTo(const PlayCase& playCase, std::ostream* out) {
    *out << playCase.path;
}

class PlayProbeTest : public ::testing::TestWithParam<PlayCase> {};

TEST_P(PlayProbeTest, TheStartUpProbeOpensThePopupOnlyWhenItFails) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    LocalHttpServer server;
    DesktopGame::Options options;
    options.scenesFolder = std::filesystem::path(QUIBBIX_SOURCE_DIR) / "assets" / "scenes";
    options.scene = "MainScene";
    options.config.probeUrl = server.url(GetParam().path);
    options.echoLogToStderr = false;
    options.windowWidth = 270;
    options.windowHeight = 480;
    DesktopGame game(std::move(options));
    std::string error;
    ASSERT_TRUE(game.start(error)) << error;
    const auto popupShown = [&game] {
        return game.runtime().findFirst<InGamePopup>()->gameObject().activeInHierarchy();
    };
    const auto play = [&game](std::chrono::milliseconds span, const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (!done() && std::chrono::steady_clock::now() < end) {
            ASSERT_TRUE(game.advance(1.0 / 60.0));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    play(std::chrono::seconds(10), [&] { return !server.paths().empty(); });
    ASSERT_FALSE(server.paths().empty()) << "never probed";
    EXPECT_EQ(server.paths().front(), GetParam().path);
    // A failure shows as soon as it arrives; a success is given time to (not) show.
    play(GetParam().popup ? std::chrono::seconds(10) : std::chrono::milliseconds(300), popupShown);
    EXPECT_EQ(popupShown(), GetParam().popup);
}

INSTANTIATE_TEST_SUITE_P(LocalServer, PlayProbeTest,
                         ::testing::Values(PlayCase{"/ok", false}, PlayCase{"/moved", false},
                                           PlayCase{"/missing", true}),
                         [](const auto& param) { return std::string(param.param.path + 1); });

}  // namespace
}  // namespace quibbix
