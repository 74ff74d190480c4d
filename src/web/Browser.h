#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quibbix::browser {

// The page's side of the web front end: each call goes to the function of
// the same name on the page's `web` object (web/page.js), so the C++ side
// never names a browser API itself. Main thread only, as the page has one.

// window.open(address, "_blank", "noopener"); false when the page refused it.
bool openAddress(const std::string& address);

// localStorage; nothing when the key is absent or storage is unavailable.
std::optional<std::string> storageGet(const std::string& key);
// False when the browser would not keep it (full, or storage turned off).
bool storageSet(const std::string& key, const std::string& value);
void storageRemove(const std::string& key);

// A GET through fetch(); the page answers with quibbix_http_done(id, ...).
void httpStart(std::uint32_t id, const std::string& url, double timeoutSeconds);
// A call to the page's own origin: a JSON body sent (when not empty), the
// answer's body handed back up to `maxBytes` (a longer one fails it).
void httpCall(std::uint32_t id, const std::string& method, const std::string& url, const std::string& body,
              const std::string& bearerToken, std::size_t maxBytes, double timeoutSeconds);
void httpCancel(std::uint32_t id);

// Mono 16-bit samples at `rate`, made into an AudioBuffer under `clip`.
void audioClip(const std::string& clip, const std::int16_t* samples, std::size_t count, int rate);
// One voice: a source started (again) from the clip's beginning.
void audioPlay(std::uint32_t voice, const std::string& clip, float volume, float pitch, bool loop);
void audioSet(std::uint32_t voice, float volume, float pitch, bool loop);
void audioStop(std::uint32_t voice);

// The shared text on the clipboard (a share on a computer).
bool copyText(const std::string& text);

}  // namespace quibbix::browser
