#include "web/PageStandIn.h"

#include <cstdlib>

#include <emscripten.h>

EM_JS(void, quibbix_test_page_reset, (), {
    Module.web.storage.clear();
    Module.web.calls.clear();
    Module.web.refuseWrites = false;
});
EM_JS(void, quibbix_test_page_refuse, (int refuse), { Module.web.refuseWrites = refuse !== 0; });
// Returns a _malloc'd, null-terminated copy that the caller must free, or 0 when the key is
// absent.
EM_JS(char*, quibbix_test_page_stored, (const char* key), {
    const value = Module.web.storageGet(UTF8ToString(key));
    if (value === null) {
        return 0;
    }
    const size = lengthBytesUTF8(value) + 1;
    const text = _malloc(size);
    stringToUTF8(value, text, size);
    return text;
});
// Sets the storage map directly, without a look at refuseWrites.
EM_JS(void, quibbix_test_page_store, (const char* key, const char* value),
      { Module.web.storage.set(UTF8ToString(key), UTF8ToString(value)); });
EM_JS(int, quibbix_test_page_calls, (const char* name), { return Module.web.calls.get(UTF8ToString(name)) || 0; });

namespace quibbix::test::page {

void reset() {
    quibbix_test_page_reset();
}

void refuseWrites(bool refuse) {
    quibbix_test_page_refuse(refuse ? 1 : 0);
}

// An empty stored value comes back as an empty string; only an absent key gives nullopt.
std::optional<std::string> stored(const std::string& key) {
    char* value = quibbix_test_page_stored(key.c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    std::string out(value);
    std::free(value);
    return out;
}

void store(const std::string& key, const std::string& value) {
    quibbix_test_page_store(key.c_str(), value.c_str());
}

int calls(const std::string& name) {
    return quibbix_test_page_calls(name.c_str());
}

}  // namespace quibbix::test::page
