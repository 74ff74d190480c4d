#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace quibbix {

// How a request ended.
struct HttpResult {
    // The final response's status, after redirects; 0 when none came.
    int status = 0;
    // Empty for a completed response below 400; otherwise why it failed
    // (no connection, a time-out, a refused redirect, a status of 400 or above).
    std::string error;
    // The response body, for a call that asked for it (never for get()), up
    // to the call's cap: a longer one fails the request.
    std::string body;

    bool ok() const { return error.empty(); }
};

// A request whose answer is read: a JSON body sent (when not empty) and the
// response body kept, up to `maxResponseBytes`.
struct HttpCall {
    // GET, POST, PATCH or DELETE.
    std::string method = "POST";
    std::string url;
    std::string jsonBody;
    // Sent as `Authorization: Bearer ...`; a secret, never logged or recorded.
    std::string bearerToken;
    std::size_t maxResponseBytes = 64U << 10U;
};

class HttpRequest;

// Plain GETs whose body nobody reads, where only how each one ended counts, and
// calls that send and read JSON (a leaderboard server's). Completions run
// in deliver(), which the front end calls in each frame's input step on the
// main thread; never from another thread and never from inside get().
class HttpClient {
public:
    using Completion = std::function<void(const HttpResult&)>;

    virtual ~HttpClient() = default;

    // `done` runs once, unless the request is dropped first: its requester has
    // ended, so the transfer is stopped and its result never delivered.
    [[nodiscard]] HttpRequest get(const std::string& url, Completion done);
    [[nodiscard]] HttpRequest send(HttpCall call, Completion done);

    virtual void deliver() = 0;
    // A request is under way or a result waits for deliver().
    virtual bool busy() const = 0;
    // Frame time until deliver() has something to do: a client that must be
    // polled while busy wants every frame then.
    virtual double idleSeconds() const { return busy() ? 0.0 : std::numeric_limits<double>::infinity(); }

protected:
    friend class HttpRequest;
    // A get() is a call without a body whose response body is thrown away
    // (`maxResponseBytes` 0), up to the client's own cap on its size.
    virtual std::uint64_t start(HttpCall call, Completion done) = 0;
    // Does nothing for a request that has been delivered already.
    virtual void cancel(std::uint64_t id) = 0;
};

// The requester's hold on one GET: dropping it stops the transfer. It must not
// outlive its client; the front ends drop the scene before the services.
class HttpRequest {
public:
    HttpRequest() = default;
    HttpRequest(HttpClient& client, std::uint64_t id) : client_(&client), id_(id) {}
    HttpRequest(HttpRequest&& other) noexcept : client_(other.client_), id_(other.id_) { other.client_ = nullptr; }
    HttpRequest& operator=(HttpRequest&& other) noexcept {
        if (this != &other) {
            drop();
            client_ = other.client_;
            id_ = other.id_;
            other.client_ = nullptr;
        }
        return *this;
    }
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;
    ~HttpRequest() { drop(); }

    void drop() {
        if (client_ != nullptr) {
            client_->cancel(id_);
            client_ = nullptr;
        }
    }

private:
    HttpClient* client_ = nullptr;
    std::uint64_t id_ = 0;
};

inline HttpRequest HttpClient::get(const std::string& url, Completion done) {
    HttpCall call;
    call.method = "GET";
    call.url = url;
    call.maxResponseBytes = 0;
    return HttpRequest(*this, start(std::move(call), std::move(done)));
}

inline HttpRequest HttpClient::send(HttpCall call, Completion done) {
    return HttpRequest(*this, start(std::move(call), std::move(done)));
}

}  // namespace quibbix
