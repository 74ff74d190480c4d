// A preference file's text: what is accepted must survive a write and a
// reread unchanged, and every refusal is one line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/JsonInput.h"
#include "services/FilePreferenceStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quibbix;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string problem;
    const auto values = FilePreferenceStore::parse(text, problem);
    if (!values) {
        if (problem.empty() || problem.find('\n') != std::string::npos ||
            firstInvalidUtf8(problem) != std::string::npos) {
            __builtin_trap();
        }
        return 0;
    }
    // The file's own writer: a store holding these values, as JSON text.
    struct Loaded : MemoryPreferenceStore {
        explicit Loaded(MemoryPreferenceStore::Map map) { replaceAll(std::move(map)); }
    };
    const std::string written = Loaded(*values).toJson().dump(2) + "\n";
    std::string again;
    const auto reread = FilePreferenceStore::parse(written, again);
    if (!reread || *reread != *values) {
        __builtin_trap();
    }
    // The same bytes as a name in a message stay on one line, as UTF-8.
    const std::string name = printableName(text);
    if (name.find('\n') != std::string::npos || firstInvalidUtf8(name) != std::string::npos) {
        __builtin_trap();
    }
    return 0;
}
