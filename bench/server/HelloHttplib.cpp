// The library measurement's cpp-httplib side: one small JSON route on a pool
// of THREADS workers, as quibbix-server sets it up.
#include <httplib.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const int port = argc > 1 ? std::atoi(argv[1]) : 8391;
    const int threads = argc > 2 ? std::atoi(argv[2]) : 8;
    httplib::Server http;
    http.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
    http.set_keep_alive_max_count(1000);
    http.set_tcp_nodelay(true);
    http.Get("/v1/health", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"ok":true})", "application/json");
    });
    return http.listen("127.0.0.1", port) ? 0 : 1;
}
