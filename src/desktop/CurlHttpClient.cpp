/*
 * Runs HTTP requests on libcurl, which is loaded at run time when the first request with an
 * address is started. start() sets up a Transfer and hands it to the multi handle; deliver() moves
 * the transfers on through collect(), where finish() turns each ended one into a result in
 * finished_, and then runs the completions. Requests that fail to start go into the same queue, so
 * completions run from deliver() alone, and no transfer advances unless it is called. A request is
 * in transfers_ or in finished_, never in both, and cancel() looks in each.
 */
#include "desktop/CurlHttpClient.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "engine/Log.h"

namespace quibbix {

// The few libcurl calls the client makes, looked up in the loaded library.
struct CurlLibrary {
    CURLcode (*globalInit)(long) = nullptr;
    void (*globalCleanup)() = nullptr;
    CURL* (*easyInit)() = nullptr;
    CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
    void (*easyCleanup)(CURL*) = nullptr;
    const char* (*easyStrerror)(CURLcode) = nullptr;
    curl_slist* (*slistAppend)(curl_slist*, const char*) = nullptr;
    void (*slistFreeAll)(curl_slist*) = nullptr;
    CURLM* (*multiInit)() = nullptr;
    CURLMcode (*multiAddHandle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*multiRemoveHandle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*multiPerform)(CURLM*, int*) = nullptr;
    CURLMsg* (*multiInfoRead)(CURLM*, int*) = nullptr;
    CURLMcode (*multiCleanup)(CURLM*) = nullptr;
    // The system's authorities are in a folder hashed by subject as well as
    // in the library's bundle: a handshake then looks up only its issuer,
    // rather than parsing the whole bundle (about a megabyte of heap).
    bool hashedAuthorities = false;
};

// libcurl holds pointers into this object (the write callback's user data, the error buffer, the
// request body), so it must stay at one address until its easy handle is cleaned up. That is why
// transfers_ keeps it through a unique_ptr.
struct CurlHttpClient::Transfer {
    std::uint64_t id = 0;
    CURL* easy = nullptr;
    Completion done;
    std::size_t maxBody = 0;
    // Counts thrown-away bytes too, so the cap also holds for a request whose body is not kept.
    std::size_t received = 0;
    // A call's: its body is kept, and one past the cap fails it.
    bool keepBody = false;
    std::string body;
    // libcurl does not copy the data given as CURLOPT_POSTFIELDS, so the body has to live here for
    // as long as the transfer.
    std::string requestBody;
    // Also used by libcurl without a copy: freed only after the easy handle is cleaned up.
    curl_slist* headers = nullptr;
    // The body outgrew the cap and was cut off: the status still stands.
    bool capped = false;
    // Starts as zeros, so an empty first character tells finish() that libcurl wrote no message of
    // its own.
    std::array<char, CURL_ERROR_SIZE> errorText{};
};

namespace {

// The body is counted, and kept for a call or else thrown away.
std::size_t takeBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<CurlHttpClient::Transfer*>(user);
    const std::size_t bytes = size * count;
    // A block that would pass the cap is refused whole: with a cap of 1000 and 900 received, a
    // block of 200 is dropped and the count stays at 900. The short return makes libcurl end with
    // CURLE_WRITE_ERROR, which finish() tells from a real failure by the capped flag.
    if (transfer.received + bytes > transfer.maxBody) {
        transfer.capped = true;
        return 0;  // ends the transfer
    }
    transfer.received += bytes;
    if (transfer.keepBody) {
        transfer.body.append(data, bytes);
    }
    return bytes;
}

// Every option must take: a transfer allowed more than it was meant to be is
// not started.
template <typename Function>
bool lookUp(void* handle, const char* name, Function& function, std::string& error) {
    void* found = ::dlsym(handle, name);
    if (found == nullptr) {
        error = std::string(name) + " is not in it";
        return false;
    }
    // The signature comes from the field being filled, and nothing can check it against the
    // library: a field of CurlLibrary must match libcurl's own declaration.
    function = reinterpret_cast<Function>(found);
    return true;
}

// Opened once per process and never closed: its TLS libraries keep state that
// outlives any one client. Null, with the reason, if it does not load.
const CurlLibrary* loadCurl(const std::string& name, std::string& error) {
    struct Loaded {
        CurlLibrary library;
        std::string error;
    };
    static std::mutex mutex;
    static std::map<std::string, Loaded> loaded;
    const std::lock_guard lock(mutex);
    // Failures are remembered as well, so a library that did not load is not tried again. Elements
    // of a std::map stay where they are when others are added, so the pointers returned remain
    // valid.
    const auto known = loaded.find(name);
    if (known != loaded.end()) {
        error = known->second.error;
        return error.empty() ? &known->second.library : nullptr;
    }
    Loaded& entry = loaded[name];
    // RTLD_NOW makes an unresolved symbol fail here, where it can be reported, rather than at some
    // later call.
    void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        entry.error = why != nullptr ? why : "it could not be opened";
    } else {
        CurlLibrary& curl = entry.library;
        // Stops at the first name that is missing, which is the one the error then gives.
        const bool complete = lookUp(handle, "curl_global_init", curl.globalInit, entry.error) &&
                              lookUp(handle, "curl_global_cleanup", curl.globalCleanup, entry.error) &&
                              lookUp(handle, "curl_easy_init", curl.easyInit, entry.error) &&
                              lookUp(handle, "curl_easy_setopt", curl.easySetopt, entry.error) &&
                              lookUp(handle, "curl_easy_getinfo", curl.easyGetinfo, entry.error) &&
                              lookUp(handle, "curl_easy_cleanup", curl.easyCleanup, entry.error) &&
                              lookUp(handle, "curl_easy_strerror", curl.easyStrerror, entry.error) &&
                              lookUp(handle, "curl_slist_append", curl.slistAppend, entry.error) &&
                              lookUp(handle, "curl_slist_free_all", curl.slistFreeAll, entry.error) &&
                              lookUp(handle, "curl_multi_init", curl.multiInit, entry.error) &&
                              lookUp(handle, "curl_multi_add_handle", curl.multiAddHandle, entry.error) &&
                              lookUp(handle, "curl_multi_remove_handle", curl.multiRemoveHandle, entry.error) &&
                              lookUp(handle, "curl_multi_perform", curl.multiPerform, entry.error) &&
                              lookUp(handle, "curl_multi_info_read", curl.multiInfoRead, entry.error) &&
                              lookUp(handle, "curl_multi_cleanup", curl.multiCleanup, entry.error);
        // The entry keeps its error, so the pointers already filled in from the closed library are
        // never handed out.
        if (!complete) {
            ::dlclose(handle);
        } else if (void* info = ::dlsym(handle, "curl_version_info"); info != nullptr) {
            // The cainfo and capath fields exist only from the seventh form of this structure, so
            // the age is checked before they are read. Without curl_version_info the flag stays
            // false and the library is still usable.
            const auto* version = reinterpret_cast<curl_version_info_data* (*)(CURLversion)>(info)(CURLVERSION_NOW);
            std::error_code unreadable;
            curl.hashedAuthorities = version != nullptr && version->age >= CURLVERSION_SEVENTH &&
                                     version->cainfo != nullptr && version->capath != nullptr &&
                                     std::filesystem::is_directory(version->capath, unreadable);
        }
    }
    error = entry.error;
    return error.empty() ? &entry.library : nullptr;
}

bool configureCall(const CurlLibrary& curl, CURL* easy, const HttpCall& call, CurlHttpClient::Transfer& transfer) {
    bool ok = true;
    if (call.method == "POST") {
        ok = curl.easySetopt(easy, CURLOPT_POST, 1L) == CURLE_OK;
    } else if (call.method == "PATCH" || call.method == "DELETE") {
        // This replaces only the method's name in the request; a body, if there is one, comes from
        // the options below.
        ok = curl.easySetopt(easy, CURLOPT_CUSTOMREQUEST, call.method.c_str()) == CURLE_OK;
    } else if (call.method != "GET") {
        // Any other method fails the set-up, and start() then reports that the request could not
        // be started.
        return false;
    }
    // A POST sets its body even when it is empty: with no POSTFIELDS libcurl would ask its read
    // callback for one, which by default reads standard input.
    if (!call.jsonBody.empty() || call.method == "POST") {
        transfer.requestBody = call.jsonBody;
        // With the size given, libcurl does not measure the body with strlen, so a zero byte
        // inside would not cut it short.
        ok = ok && curl.easySetopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                                   static_cast<curl_off_t>(transfer.requestBody.size())) == CURLE_OK;
        ok = ok && curl.easySetopt(easy, CURLOPT_POSTFIELDS, transfer.requestBody.c_str()) == CURLE_OK;
        transfer.headers = curl.slistAppend(transfer.headers, "Content-Type: application/json");
    }
    transfer.headers = curl.slistAppend(transfer.headers, "Accept: application/json");
    if (!call.bearerToken.empty()) {
        const std::string header = "Authorization: Bearer " + call.bearerToken;
        transfer.headers = curl.slistAppend(transfer.headers, header.c_str());
    }
    return ok && transfer.headers != nullptr && curl.easySetopt(easy, CURLOPT_HTTPHEADER, transfer.headers) == CURLE_OK;
}

bool configure(const CurlLibrary& curl, CURL* easy, const HttpCall& call, const CurlHttpClient::Limits& limits,
               CurlHttpClient::Transfer& transfer) {
    // Never 0, which libcurl takes as no limit for the whole transfer: 2.5 s gives 2500, and
    // 0.0004 s rounds to 0 and is raised to 1.
    const long timeoutMs = std::max(1L, std::lround(limits.timeoutSeconds * 1000.0));
    bool ok = curl.easySetopt(easy, CURLOPT_URL, call.url.c_str()) == CURLE_OK;
#if LIBCURL_VERSION_NUM >= 0x075500
    // The choice follows the headers used at build time, not the library loaded. An older library
    // refuses the unknown option, ok turns false and the request is not started.
    ok = ok && curl.easySetopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl.easySetopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
#else
    // The redirect option keeps a server from sending the client on to another scheme, such as
    // file or ftp.
    ok = ok && curl.easySetopt(easy, CURLOPT_PROTOCOLS, CURLPROTO_HTTP | CURLPROTO_HTTPS) == CURLE_OK;
    ok = ok && curl.easySetopt(easy, CURLOPT_REDIR_PROTOCOLS, CURLPROTO_HTTP | CURLPROTO_HTTPS) == CURLE_OK;
#endif
    // Plain number options are read from the variable arguments as long, and the _LARGE ones as
    // curl_off_t, so the argument's type has to match exactly.
    ok = ok && curl.easySetopt(easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
    ok = ok && curl.easySetopt(easy, CURLOPT_MAXREDIRS, limits.maxRedirects) == CURLE_OK;
    ok = ok && curl.easySetopt(easy, CURLOPT_TIMEOUT_MS, timeoutMs) == CURLE_OK;
    ok = ok && curl.easySetopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs) == CURLE_OK;
    // Ends a transfer whose announced length is over the cap before its body comes; takeBody()
    // catches one that announces no length. Needs maxBody set beforehand, as start() does.
    ok = ok && curl.easySetopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer.maxBody)) == CURLE_OK;
    ok = ok && curl.easySetopt(easy, CURLOPT_WRITEFUNCTION, &takeBody) == CURLE_OK;
    ok = ok && curl.easySetopt(easy, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
    ok = ok && curl.easySetopt(easy, CURLOPT_ERRORBUFFER, transfer.errorText.data()) == CURLE_OK;
    // No signals: a time-out must not raise SIGALRM in a game that sets none.
    ok = ok && curl.easySetopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok && curl.easySetopt(easy, CURLOPT_USERAGENT, "Quibbix/" QUIBBIX_VERSION) == CURLE_OK;
    if (curl.hashedAuthorities) {
        // Drops only the bundle file; the folder libcurl has as its default stays in use for
        // checking certificates.
        ok = ok && curl.easySetopt(easy, CURLOPT_CAINFO, nullptr) == CURLE_OK;
    }
    // A plain GET whose body is thrown away goes without the JSON and authorization headers.
    if (transfer.keepBody || call.method != "GET") {
        ok = ok && configureCall(curl, easy, call, transfer);
    }
    return ok;
}

std::string statusError(long status) {
    return "the server answered with status " + std::to_string(status);
}

}  // namespace

CurlHttpClient::CurlHttpClient(Limits limits, Log* log) : limits_(std::move(limits)), log_(log) {}

CurlHttpClient::~CurlHttpClient() {
    // Transfers are made only after ready() has succeeded, so without curl_ there is nothing to
    // release.
    if (curl_ == nullptr) {
        return;
    }
    // Each easy handle leaves the multi handle before it is cleaned up, and the multi handle goes
    // before the global clean-up. Completions still waiting are dropped without being run.
    for (const auto& transfer : transfers_) {
        curl_->multiRemoveHandle(multi_, transfer->easy);
        curl_->easyCleanup(transfer->easy);
        curl_->slistFreeAll(transfer->headers);
    }
    transfers_.clear();
    if (multi_ != nullptr) {
        curl_->multiCleanup(multi_);
    }
    curl_->globalCleanup();
}

bool CurlHttpClient::ready() {
    // Loading is tried once per client. After that either curl_ is set, and multi_ tells whether
    // requests can run, or unavailable_ holds the reason; so the failure is logged once, however
    // many requests follow.
    if (curl_ != nullptr) {
        return multi_ != nullptr;
    }
    if (!unavailable_.empty()) {
        return false;
    }
    // Leaves unavailable_ empty on success; the test above relies on a failure giving a text.
    const CurlLibrary* curl = loadCurl(limits_.library, unavailable_);
    if (curl == nullptr) {
        unavailable_ = "HTTP is not available: " + limits_.library + ": " + unavailable_;
        if (log_ != nullptr) {
            log_->error(unavailable_);
        }
        return false;
    }
    curl_ = curl;
    // Counted by libcurl: balanced in the destructor.
    curl_->globalInit(CURL_GLOBAL_DEFAULT);
    multi_ = curl_->multiInit();
    return multi_ != nullptr;
}

std::uint64_t CurlHttpClient::start(HttpCall call, Completion done) {
    // Taken before anything can fail, so a request that never starts has its own id too and can be
    // cancelled before its result is delivered.
    const std::uint64_t id = nextId_++;
    auto transfer = std::make_unique<Transfer>();
    transfer->id = id;
    transfer->done = std::move(done);
    transfer->keepBody = call.maxResponseBytes > 0;
    // A call may lower the client's cap but not raise it: 5000 asked for under a cap of 1000 gives
    // 1000. A maxResponseBytes of 0 means the body is not kept, with the client's cap still in
    // force.
    transfer->maxBody =
        transfer->keepBody ? std::min(call.maxResponseBytes, limits_.maxBodyBytes) : limits_.maxBodyBytes;
    if (call.url.empty()) {
        // Nothing to ask (no probe address set): no reason to load libcurl
        // and its TLS libraries, megabytes of them.
        finished_.push_back(Finished{id, std::move(transfer->done), HttpResult{0, "no address to ask", {}}});
        return id;
    }
    if (!ready()) {
        // Reported at the next deliver(), never from inside the request call.
        const std::string why = unavailable_.empty() ? "the request could not be started" : unavailable_;
        finished_.push_back(Finished{id, std::move(transfer->done), HttpResult{0, why, {}}});
        return id;
    }
    transfer->easy = curl_->easyInit();
    // The call itself may go once this is done: libcurl copies its string options, and the body it
    // does not copy is held by the transfer.
    const bool started = transfer->easy != nullptr && configure(*curl_, transfer->easy, call, limits_, *transfer) &&
                         curl_->multiAddHandle(multi_, transfer->easy) == CURLM_OK;
    // Adding to the multi handle is the last step, so on a failure the easy handle is not in it
    // and needs no removal.
    if (!started) {
        if (transfer->easy != nullptr) {
            curl_->easyCleanup(transfer->easy);
        }
        curl_->slistFreeAll(transfer->headers);
        finished_.push_back(
            Finished{id, std::move(transfer->done), HttpResult{0, "the request could not be started", {}}});
        return id;
    }
    transfers_.push_back(std::move(transfer));
    return id;
}

void CurlHttpClient::cancel(std::uint64_t id) {
    const auto found = std::find_if(transfers_.begin(), transfers_.end(),
                                    [id](const std::unique_ptr<Transfer>& transfer) { return transfer->id == id; });
    // Cancelled requests get no completion call. An id that is unknown or already delivered
    // matches nothing in either list.
    if (found != transfers_.end()) {
        curl_->multiRemoveHandle(multi_, (*found)->easy);
        curl_->easyCleanup((*found)->easy);
        curl_->slistFreeAll((*found)->headers);
        transfers_.erase(found);
    }
    std::erase_if(finished_, [id](const Finished& finished) { return finished.id == id; });
}

void CurlHttpClient::finish(Transfer& transfer, CURLcode code) {
    long status = 0;
    curl_->easyGetinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    HttpResult result;
    result.status = static_cast<int>(status);
    // A body cut off at the cap counts as an answer as long as a status came: a probe that gets
    // 200 and a body too long has no error, while 404 is reported by its status. The status can be
    // set next to an error, so a reader has to look at both.
    if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && transfer.capped && status > 0)) {
        if (status >= 400) {
            result.error = statusError(status);
        } else if (status == 0) {
            result.error = "no response";
        }
    } else {
        result.error =
            transfer.errorText[0] != '\0' ? std::string(transfer.errorText.data()) : curl_->easyStrerror(code);
        if (code == CURLE_FILESIZE_EXCEEDED && status > 0 && status < 400) {
            // Told by its length before any of it came: cut off all the same.
            result.error.clear();
        }
    }
    if (transfer.keepBody && status > 0 && (transfer.capped || (code == CURLE_FILESIZE_EXCEEDED))) {
        // Half a JSON answer is no answer.
        result.error = "the response is longer than " + std::to_string(transfer.maxBody) + " bytes";
    } else if (transfer.keepBody) {
        // The body is passed on with an error too: a 404 brings the server's text, and a transfer
        // that broke off brings the part received.
        result.body = std::move(transfer.body);
    }
    finished_.push_back(Finished{transfer.id, std::move(transfer.done), std::move(result)});
}

void CurlHttpClient::collect() {
    // Also keeps curl_ from being used before the library is loaded, as there are no transfers
    // until then.
    if (transfers_.empty()) {
        return;
    }
    int running = 0;
    // Does what can be done now and returns without waiting for the network.
    curl_->multiPerform(multi_, &running);
    int left = 0;
    while (CURLMsg* message = curl_->multiInfoRead(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        CURL* easy = message->easy_handle;
        // Copied out first, because the message does not outlive the removal of its handle.
        const CURLcode code = message->data.result;
        const auto found =
            std::find_if(transfers_.begin(), transfers_.end(),
                         [easy](const std::unique_ptr<Transfer>& transfer) { return transfer->easy == easy; });
        if (found == transfers_.end()) {
            continue;
        }
        // Comes before the clean-up, since finish() still reads the status from the easy handle.
        finish(**found, code);
        curl_->multiRemoveHandle(multi_, easy);
        curl_->easyCleanup(easy);
        curl_->slistFreeAll((*found)->headers);
        transfers_.erase(found);
    }
}

void CurlHttpClient::deliver() {
    // Done once per call: a transfer started by a completion below moves on at the next deliver(),
    // while a request that fails at once joins the queue and is reported in this same loop.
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
