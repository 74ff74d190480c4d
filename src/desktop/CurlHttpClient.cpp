#include "desktop/CurlHttpClient.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace quibbix {

struct CurlHttpClient::Transfer {
    std::uint64_t id = 0;
    CURL* easy = nullptr;
    Completion done;
    std::size_t maxBody = 0;
    std::size_t received = 0;
    // The body outgrew the cap and was cut off: the status still stands.
    bool capped = false;
    std::array<char, CURL_ERROR_SIZE> errorText{};
};

namespace {

// The body is counted and thrown away.
std::size_t discardBody(char* /*data*/, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<CurlHttpClient::Transfer*>(user);
    const std::size_t bytes = size * count;
    if (transfer.received + bytes > transfer.maxBody) {
        transfer.capped = true;
        return 0;  // ends the transfer
    }
    transfer.received += bytes;
    return bytes;
}

// Every option must take: a transfer allowed more than it was meant to be is
// not started.
bool configure(CURL* easy, const std::string& url, const CurlHttpClient::Limits& limits,
               CurlHttpClient::Transfer& transfer) {
    const long timeoutMs = std::max(1L, std::lround(limits.timeoutSeconds * 1000.0));
    bool ok = curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) == CURLE_OK;
#if LIBCURL_VERSION_NUM >= 0x075500
    ok = ok && curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
#else
    ok = ok && curl_easy_setopt(easy, CURLOPT_PROTOCOLS, CURLPROTO_HTTP | CURLPROTO_HTTPS) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS, CURLPROTO_HTTP | CURLPROTO_HTTPS) == CURLE_OK;
#endif
    ok = ok && curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_MAXREDIRS, limits.maxRedirects) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeoutMs) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs) == CURLE_OK;
    ok = ok &&
         curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBodyBytes)) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discardBody) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorText.data()) == CURLE_OK;
    // No signals: a time-out must not raise SIGALRM in a game that sets none.
    ok = ok && curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_USERAGENT, "Quibbix/" QUIBBIX_VERSION) == CURLE_OK;
    return ok;
}

std::string statusError(long status) {
    return "the server answered with status " + std::to_string(status);
}

}  // namespace

CurlHttpClient::CurlHttpClient(Limits limits) : limits_(limits) {
    // Counted by libcurl: balanced in the destructor.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
}

CurlHttpClient::~CurlHttpClient() {
    for (const auto& transfer : transfers_) {
        curl_multi_remove_handle(multi_, transfer->easy);
        curl_easy_cleanup(transfer->easy);
    }
    transfers_.clear();
    if (multi_ != nullptr) {
        curl_multi_cleanup(multi_);
    }
    curl_global_cleanup();
}

std::uint64_t CurlHttpClient::start(const std::string& url, Completion done) {
    const std::uint64_t id = nextId_++;
    auto transfer = std::make_unique<Transfer>();
    transfer->id = id;
    transfer->done = std::move(done);
    transfer->maxBody = limits_.maxBodyBytes;
    transfer->easy = curl_easy_init();
    const bool ready = transfer->easy != nullptr && multi_ != nullptr &&
                       configure(transfer->easy, url, limits_, *transfer) &&
                       curl_multi_add_handle(multi_, transfer->easy) == CURLM_OK;
    if (!ready) {
        // Reported at the next deliver(), never from inside the request call.
        if (transfer->easy != nullptr) {
            curl_easy_cleanup(transfer->easy);
        }
        finished_.push_back(Finished{id, std::move(transfer->done), HttpResult{0, "the request could not be started"}});
        return id;
    }
    transfers_.push_back(std::move(transfer));
    return id;
}

void CurlHttpClient::cancel(std::uint64_t id) {
    const auto found = std::find_if(transfers_.begin(), transfers_.end(),
                                    [id](const std::unique_ptr<Transfer>& transfer) { return transfer->id == id; });
    if (found != transfers_.end()) {
        curl_multi_remove_handle(multi_, (*found)->easy);
        curl_easy_cleanup((*found)->easy);
        transfers_.erase(found);
    }
    std::erase_if(finished_, [id](const Finished& finished) { return finished.id == id; });
}

void CurlHttpClient::finish(Transfer& transfer, CURLcode code) {
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    HttpResult result;
    result.status = static_cast<int>(status);
    if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && transfer.capped && status > 0)) {
        if (status >= 400) {
            result.error = statusError(status);
        } else if (status == 0) {
            result.error = "no response";
        }
    } else {
        result.error =
            transfer.errorText[0] != '\0' ? std::string(transfer.errorText.data()) : curl_easy_strerror(code);
        if (code == CURLE_FILESIZE_EXCEEDED && status > 0 && status < 400) {
            // Told by its length before any of it came: cut off all the same.
            result.error.clear();
        }
    }
    finished_.push_back(Finished{transfer.id, std::move(transfer.done), std::move(result)});
}

void CurlHttpClient::collect() {
    if (transfers_.empty()) {
        return;
    }
    int running = 0;
    curl_multi_perform(multi_, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        CURL* easy = message->easy_handle;
        const CURLcode code = message->data.result;
        const auto found =
            std::find_if(transfers_.begin(), transfers_.end(),
                         [easy](const std::unique_ptr<Transfer>& transfer) { return transfer->easy == easy; });
        if (found == transfers_.end()) {
            continue;
        }
        finish(**found, code);
        curl_multi_remove_handle(multi_, easy);
        curl_easy_cleanup(easy);
        transfers_.erase(found);
    }
}

void CurlHttpClient::deliver() {
    collect();
    // A completion may start or drop requests: each is taken out before it runs.
    while (!finished_.empty()) {
        Finished finished = std::move(finished_.front());
        finished_.pop_front();
        if (finished.done) {
            finished.done(finished.result);
        }
    }
}

}  // namespace quibbix
