/*
 * Carries calls from C++ to the page through Emscripten's EM_JS. Each C++ function passes its
 * strings as C pointers and its flags as ints, and the JavaScript body turns them back into values
 * for Module.web, which must exist before the first call. Strings end at their first zero byte on
 * the way. Only storageGet() brings memory back, and it frees it; HTTP calls return nothing here
 * and are told apart by the caller's id.
 */
#include "web/Browser.h"

#include <cstdlib>

#include <emscripten.h>

// Each body hands its arguments to the page's `web` object as plain values.
EM_JS(int, quibbix_js_open, (const char* address), { return Module.web.openAddress(UTF8ToString(address)) ? 1 : 0; });
// Returns a _malloc copy that the caller must free, or 0 for an absent key. An empty value still
// gets a one-byte buffer, so it stays distinct from an absent one. lengthBytesUTF8 leaves out the
// final zero, hence the added 1: "é" takes 3 bytes.
EM_JS(char*, quibbix_js_storage_get, (const char* key), {
    const value = Module.web.storageGet(UTF8ToString(key));
    if (value === null || value === undefined) {
        return 0;
    }
    const size = lengthBytesUTF8(value) + 1;
    const text = _malloc(size);
    stringToUTF8(value, text, size);
    return text;
});
EM_JS(int, quibbix_js_storage_set, (const char* key, const char* value),
      { return Module.web.storageSet(UTF8ToString(key), UTF8ToString(value)) ? 1 : 0; });
EM_JS(void, quibbix_js_storage_remove, (const char* key), { Module.web.storageRemove(UTF8ToString(key)); });
EM_JS(void, quibbix_js_http_start, (unsigned id, const char* url, double timeout),
      { Module.web.httpStart(id, UTF8ToString(url), timeout); });
EM_JS(void, quibbix_js_http_call,
      (unsigned id, const char* method, const char* url, const char* body, const char* token, double maxBytes,
       double timeout),
      {
          Module.web.httpCall(id, UTF8ToString(method), UTF8ToString(url), UTF8ToString(body), UTF8ToString(token),
                              maxBytes, timeout);
      });
EM_JS(void, quibbix_js_http_cancel, (unsigned id), { Module.web.httpCancel(id); });
// `samples` is a byte address while HEAP16 counts in 16-bit steps, so it is halved: address 1000
// with 4 samples gives elements 500 up to 504. The subarray is a view of wasm memory, not a copy,
// so the page must copy what it keeps before the call returns.
EM_JS(void, quibbix_js_audio_clip, (const char* clip, const short* samples, int count, int rate),
      { Module.web.audioClip(UTF8ToString(clip), HEAP16.subarray(samples >> 1, (samples >> 1) + count), rate); });
// The flag crosses as an int, and the comparison gives the page a real boolean.
EM_JS(void, quibbix_js_audio_play, (unsigned voice, const char* clip, float volume, float pitch, int loop),
      { Module.web.audioPlay(voice, UTF8ToString(clip), volume, pitch, loop !== 0); });
EM_JS(void, quibbix_js_audio_set, (unsigned voice, float volume, float pitch, int loop),
      { Module.web.audioSet(voice, volume, pitch, loop !== 0); });
EM_JS(void, quibbix_js_audio_stop, (unsigned voice), { Module.web.audioStop(voice); });
EM_JS(int, quibbix_js_copy_text, (const char* text), { return Module.web.copyText(UTF8ToString(text)) ? 1 : 0; });

namespace quibbix::browser {

bool openAddress(const std::string& address) {
    return quibbix_js_open(address.c_str()) != 0;
}

std::optional<std::string> storageGet(const std::string& key) {
    char* value = quibbix_js_storage_get(key.c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    std::string out(value);
    // Freed only after the copy into `out`; the JavaScript _malloc and this free share one heap.
    std::free(value);
    return out;
}

bool storageSet(const std::string& key, const std::string& value) {
    return quibbix_js_storage_set(key.c_str(), value.c_str()) != 0;
}

void storageRemove(const std::string& key) {
    quibbix_js_storage_remove(key.c_str());
}

void httpStart(std::uint32_t id, const std::string& url, double timeoutSeconds) {
    quibbix_js_http_start(id, url.c_str(), timeoutSeconds);
}

void httpCall(std::uint32_t id, const std::string& method, const std::string& url, const std::string& body,
              const std::string& bearerToken, std::size_t maxBytes, double timeoutSeconds) {
    // The limit crosses as a double, JavaScript's number type, which holds whole numbers exactly
    // up to 2^53.
    quibbix_js_http_call(id, method.c_str(), url.c_str(), body.c_str(), bearerToken.c_str(),
                         static_cast<double>(maxBytes), timeoutSeconds);
}

void httpCancel(std::uint32_t id) {
    quibbix_js_http_cancel(id);
}

void audioClip(const std::string& clip, const std::int16_t* samples, std::size_t count, int rate) {
    // The count is in samples, not bytes.
    quibbix_js_audio_clip(clip.c_str(), samples, static_cast<int>(count), rate);
}

void audioPlay(std::uint32_t voice, const std::string& clip, float volume, float pitch, bool loop) {
    quibbix_js_audio_play(voice, clip.c_str(), volume, pitch, loop ? 1 : 0);
}

void audioSet(std::uint32_t voice, float volume, float pitch, bool loop) {
    quibbix_js_audio_set(voice, volume, pitch, loop ? 1 : 0);
}

void audioStop(std::uint32_t voice) {
    quibbix_js_audio_stop(voice);
}

bool copyText(const std::string& text) {
    return quibbix_js_copy_text(text.c_str()) != 0;
}

}  // namespace quibbix::browser
