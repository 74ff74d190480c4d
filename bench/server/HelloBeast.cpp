// The library measurement's Boost.Beast side: the same route, asynchronous,
// one io_context run by THREADS threads.
// Boost 1.74 uses std::exchange without including it.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// One connection, alternating between one read and one write. Each pending handler holds a
// shared_ptr to the session, so it is destroyed once a handler returns without starting another
// operation. With only one operation pending at a time, its handlers do not overlap even though
// several threads run the io_context.
class Session : public std::enable_shared_from_this<Session> {
public:
    explicit Session(tcp::socket socket) : stream_(std::move(socket)) {}
    void read() {
        // Start from an empty message so that no headers or body carry over from the previous
        // request; buffer_ is kept, since it may already hold bytes of the next one.
        request_ = {};
        http::async_read(stream_, buffer_, request_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (!error) {
                self->answer();
            }
        });
    }

private:
    void answer() {
        response_ = {};
        response_.version(request_.version());
        response_.keep_alive(request_.keep_alive());
        if (request_.method() == http::verb::get && request_.target() == "/v1/health") {
            response_.result(http::status::ok);
            response_.set(http::field::content_type, "application/json");
            response_.body() = R"({"ok":true})";
        } else {
            response_.result(http::status::not_found);
        }
        // Sets Content-Length from the body, 11 for the JSON and 0 for the 404, so a kept-alive
        // client knows where the response ends.
        response_.prepare_payload();
        http::async_write(stream_, response_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (!error && self->response_.keep_alive()) {
                self->read();
            }
        });
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    http::request<http::string_body> request_;
    http::response<http::string_body> response_;
};

void accept(tcp::acceptor& acceptor) {
    acceptor.async_accept([&acceptor](beast::error_code error, tcp::socket socket) {
        if (!error) {
            std::make_shared<Session>(std::move(socket))->read();
        }
        // Re-arm even after an error; this pending accept also keeps io.run() from running out of
        // work.
        accept(acceptor);
    });
}

int main(int argc, char** argv) {
    const auto port = static_cast<unsigned short>(argc > 1 ? std::atoi(argv[1]) : 8392);
    const int threads = argc > 2 ? std::atoi(argv[2]) : 8;
    asio::io_context io(threads);
    tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), port});
    accept(acceptor);
    std::vector<std::thread> pool;
    // Counts from 1 because main runs the io_context too: 8 threads means 7 here.
    for (int i = 1; i < threads; ++i) {
        pool.emplace_back([&io] { io.run(); });
    }
    io.run();
    return 0;
}
