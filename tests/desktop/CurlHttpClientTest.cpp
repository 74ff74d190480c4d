// The desktop HTTP service against a real server on 127.0.0.1 that the test
// runs on a thread of its own: statuses, a redirect, a refused connection, a
// server that never answers (ended by the time-out), refused schemes, and a
// body beyond the cap.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "desktop/CurlHttpClient.h"
#include "desktop/DesktopGame.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "game/screens/InGamePopup.h"
#include "support/LocalHttpServer.h"

namespace quibbix {
namespace {

using test::LocalHttpServer;

// A port on 127.0.0.1 that nothing listens on.
int closedPort() {
    // Binding with port 0 makes the system choose a free port, and getsockname() tells which one.
    // The socket never listens and is closed again, so a connection to that port is refused,
    // barring another program taking it in between.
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
    // The handle has to live until the loops below are done, because dropping it cancels the
    // request and the completion would never run.
    HttpRequest request = client.get(url, [&](const HttpResult& ended) {
        result = ended;
        ++calls;
    });
    // The completion belongs to deliver(), so that a caller has its handle stored before any
    // answer can arrive.
    EXPECT_EQ(calls, 0) << "never from inside get()";
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!result && std::chrono::steady_clock::now() < giveUp) {
        client.deliver();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A few more rounds after the answer, so that a completion run twice shows up in the count.
    for (int i = 0; i < 5; ++i) {
        client.deliver();
    }
    if (completions != nullptr) {
        *completions = calls;
    }
    // Empty when the 20 seconds ran out, so callers check it before reading the result.
    return result;
}

// The short time-out lets the tests of a silent server end in a fraction of a second, far inside
// the 20 seconds the polling loops allow. The body cap is 64 * 1024 = 65536 bytes.
CurlHttpClient::Limits testLimits() {
    CurlHttpClient::Limits limits;
    limits.timeoutSeconds = 0.3;
    limits.maxBodyBytes = 64U << 10U;
    return limits;
}

// One address on the test server and the outcome expected from it. The name is kept apart from the
// path because test names may not contain a slash.
struct FetchCase {
    const char* name;
    const char* path;
    int status;
    bool ok;
};

// GoogleTest finds this by the argument's type. Without it a failure would print the raw bytes of
// the struct, pointers included.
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
    // Exactly one completion, although fetch() went on delivering after the answer had come.
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(result->status, GetParam().status);
    EXPECT_EQ(result->ok(), GetParam().ok) << result->error;
    EXPECT_FALSE(client.busy());
}

// A redirect is judged by the page it leads to, so "/moved" expects 200. The two bodies past the
// cap count as successes because a plain GET needs the status and not the body.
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
    // The status alone would not show how the answer was reached; the server's own list proves two
    // requests in this order.
    EXPECT_EQ(server.paths(), (std::vector<std::string>{"/moved", "/ok"}));
}

// The counterpart of fetch() for a request with its own method, body and token. It polls under the
// same 20 second bound, keeps the handle alive meanwhile, and returns empty if no answer came.
std::optional<HttpResult> call(CurlHttpClient& client, HttpCall request) {
    std::optional<HttpResult> result;
    HttpRequest held = client.send(std::move(request), [&](const HttpResult& ended) { result = ended; });
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!result && std::chrono::steady_clock::now() < giveUp) {
        client.deliver();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return result;
}

TEST(CurlHttpClient, ACallSendsItsJsonAndTokenAndReadsTheAnswer) {
    LocalHttpServer server;
    CurlHttpClient client(testLimits());
    HttpCall post;
    post.url = server.url("/echo");
    post.jsonBody = R"({"name":"Ann"})";
    post.bearerToken = "t0ken";
    auto result = call(client, post);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->ok()) << result->error;
    // The server answers with the method it saw, whether JSON and a token came with it, and then
    // the body. No method was set on this call, so POST is the default.
    EXPECT_EQ(result->body, R"(POST json=yes bearer=yes {"name":"Ann"})");

    HttpCall read;
    read.method = "GET";
    read.url = server.url("/echo");
    result = call(client, read);
    ASSERT_TRUE(result);
    // The space at the end separates the flags from a body that is empty here.
    EXPECT_EQ(result->body, "GET json=no bearer=no ");

    // Copies the address from the GET and adds a token but no body, so the two flags are seen to
    // be independent of each other.
    HttpCall remove = read;
    remove.method = "DELETE";
    remove.bearerToken = "t0ken";
    result = call(client, remove);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->body, "DELETE json=no bearer=yes ");

    // A plain GET still throws its body away.
    const auto probe = fetch(client, server.url("/echo"));
    ASSERT_TRUE(probe);
    EXPECT_TRUE(probe->ok());
    EXPECT_TRUE(probe->body.empty());
}

TEST(CurlHttpClient, ACallsAnswerPastItsCapFailsItWhereAGetIsCutShort) {
    LocalHttpServer server;
    CurlHttpClient client(testLimits());
    for (const char* path : {"/big", "/stream"}) {
        SCOPED_TRACE(path);
        HttpCall read;
        read.method = "GET";
        read.url = server.url(path);
        // Far below the client's general cap of 65536 bytes, so the error text that names 1000
        // shows it was the call's own limit that applied.
        read.maxResponseBytes = 1000;
        const auto result = call(client, read);
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->ok());
        // The status arrived before the body grew too long and is still reported, so a caller has
        // to ask ok() and not the status. The part already read is dropped rather than handed
        // over.
        EXPECT_EQ(result->status, 200);
        EXPECT_TRUE(result->body.empty());
        EXPECT_NE(result->error.find("longer than 1000 bytes"), std::string::npos) << result->error;
    }
    HttpCall error;
    error.url = server.url("/missing");
    const auto refused = call(client, error);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 404);
    EXPECT_FALSE(refused->ok());
    EXPECT_EQ(refused->body, "body") << "a refusal's reason is read too";
}

TEST(CurlHttpClient, NoConnectionIsAFailure) {
    CurlHttpClient client(testLimits());
    const auto result = fetch(client, "http://127.0.0.1:" + std::to_string(closedPort()) + "/ok");
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->ok());
    // Zero means that no HTTP answer came at all, which sets this apart from a refusal by the
    // server such as 404.
    EXPECT_EQ(result->status, 0);
}

// Linux lists the files mapped into the process here, shared libraries among them, so a search of
// the text tells whether libcurl is loaded. If the list cannot be opened the text is empty and the
// answer is false.
bool curlIsMapped() {
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find("libcurl") != std::string::npos;
}

// In a child of its own, so that no earlier test in this process has loaded
// it: libcurl is not mapped by making the client, only by its first request.
TEST(CurlHttpClient, LibcurlIsLoadedAtTheFirstRequestOnly) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child reports through its exit status, one bit for each thing that went wrong: 10,
        // for example, would mean 2 and 8 together. The sum of the five bits is 31, which fits the
        // eight bits a status keeps.
        int faults = curlIsMapped() ? 1 : 0;
        CurlHttpClient client(testLimits());
        faults |= curlIsMapped() ? 2 : 0;
        // No address (an empty `probeUrl`): it fails without libcurl.
        const auto nowhere = fetch(client, "");
        // The conditional binds more loosely than ||, so any one of the three conditions sets the
        // bit.
        faults |= !nowhere || nowhere->ok() || curlIsMapped() ? 16 : 0;
        const auto result = fetch(client, "http://127.0.0.1:" + std::to_string(closedPort()) + "/ok");
        // The refused connection makes the request fail in any case; the error text tells that
        // failure from one where the library could not be used.
        faults |= !result || result->ok() || result->error.find("not available") != std::string::npos ? 4 : 0;
        // The child then leaves by _exit(), which skips the exit handlers and the rest of the test
        // run it inherited from the parent.
        faults |= curlIsMapped() ? 0 : 8;
        ::_exit(faults);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // False when a signal ended the child, in which case there is no exit status to take bits
    // from.
    ASSERT_TRUE(WIFEXITED(status));
    const int faults = WEXITSTATUS(status);
    EXPECT_EQ(faults & 1, 0) << "mapped before any client";
    EXPECT_EQ(faults & 2, 0) << "mapped by making the client";
    EXPECT_EQ(faults & 4, 0) << "the request did not go through libcurl";
    EXPECT_EQ(faults & 8, 0) << "not mapped after the request";
    EXPECT_EQ(faults & 16, 0) << "an empty address did not fail, or mapped libcurl";
}

// A library that is missing, or lacks a function, fails every request with
// the reason, logged once, and the client goes on answering.
TEST(CurlHttpClient, ALibraryThatDoesNotLoadFailsEachRequestWithOneLogLine) {
    for (const char* library : {"libquibbix-no-such-curl.so.4", "libz.so.1"}) {
        SCOPED_TRACE(library);
        Log log;
        log.setEchoToStderr(false);
        std::vector<std::string> lines;
        // The text is a view, so it is copied into the list rather than kept as it came.
        log.setSink([&lines](Log::Level, std::string_view text) { lines.emplace_back(text); });
        CurlHttpClient::Limits limits = testLimits();
        limits.library = library;
        // Declared after the log it writes to, so it is destroyed first and its pointer stays
        // valid for its whole life.
        CurlHttpClient client(limits, &log);
        for (int round = 0; round < 3; ++round) {
            const auto result = fetch(client, "http://127.0.0.1:" + std::to_string(closedPort()) + "/ok");
            ASSERT_TRUE(result);
            EXPECT_FALSE(result->ok());
            EXPECT_EQ(result->status, 0);
            EXPECT_NE(result->error.find("HTTP is not available"), std::string::npos) << result->error;
            EXPECT_NE(result->error.find(library), std::string::npos) << result->error;
        }
        // Three rounds failed but one line was logged: the reason goes into each result, while the
        // log hears it once.
        ASSERT_EQ(lines.size(), 1U);
        EXPECT_NE(lines[0].find(library), std::string::npos) << lines[0];
        EXPECT_FALSE(client.busy());
    }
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
    // The first two addresses are reached over HTTP and have to fail at the redirect they answer
    // with. The other five have to fail before any connection, by their scheme or for being empty.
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
        // The handle lives only in this inner block; leaving it drops the request while the server
        // is still holding it.
        HttpRequest request = client.get(server.url("/silent"), [&calls](const HttpResult&) { ++calls; });
        client.deliver();
        EXPECT_TRUE(client.busy());
    }
    // Dropping the handle frees the client at once, without another deliver() and without waiting
    // for the time-out.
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
    // Declared outside the completion because the handle must outlive it: a local one would cancel
    // the second request as soon as the lambda returned.
    HttpRequest second;
    HttpRequest first = client.get(server.url("/missing"), [&](const HttpResult& ended) {
        statuses.push_back(ended.status);
        // This runs inside deliver(), so the client must accept a new request while it is handing
        // out results.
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
    // These drivers need neither a display nor a sound card. They are set before the game starts
    // because SDL reads them when it is initialised.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    LocalHttpServer server;
    DesktopGame::Options options;
    options.host.scenesFolder = std::filesystem::path(QUIBBIX_SOURCE_DIR) / "assets" / "scenes";
    options.scene = "MainScene";
    options.config.probeUrl = server.url(GetParam().path);
    options.host.echoLogToStderr = false;
    options.windowWidth = 270;
    options.windowHeight = 480;
    DesktopGame game(std::move(options));
    std::string error;
    ASSERT_TRUE(game.start(error)) << error;
    const auto popupShown = [&game] {
        return game.runtime().findFirst<InGamePopup>()->gameObject().activeInHierarchy();
    };
    // Each turn advances the game by a sixtieth of a second but sleeps only 2 ms, so game time can
    // run ahead of real time while the server answers. The lambda returns nothing, as ASSERT_TRUE
    // requires, and a failure in it leaves the lambda but not the test.
    const auto play = [&game](std::chrono::milliseconds span, const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (!done() && std::chrono::steady_clock::now() < end) {
            ASSERT_TRUE(game.advance(1.0 / 60.0));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    // Waits first for the request to reach the server, so that a missing popup later cannot come
    // from a probe that was never sent.
    play(std::chrono::seconds(10), [&] { return !server.paths().empty(); });
    ASSERT_FALSE(server.paths().empty()) << "never probed";
    EXPECT_EQ(server.paths().front(), GetParam().path);
    // A failure shows as soon as it arrives; a success is given time to (not) show.
    play(GetParam().popup ? std::chrono::seconds(10) : std::chrono::milliseconds(300), popupShown);
    EXPECT_EQ(popupShown(), GetParam().popup);
}

// Adding 1 to the path skips its slash, which a test name may not contain: "/ok" becomes "ok".
INSTANTIATE_TEST_SUITE_P(LocalServer, PlayProbeTest,
                         ::testing::Values(PlayCase{"/ok", false}, PlayCase{"/moved", false},
                                           PlayCase{"/missing", true}),
                         [](const auto& param) { return std::string(param.param.path + 1); });

}  // namespace
}  // namespace quibbix
