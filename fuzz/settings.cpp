// A settings file, read as start-up reads it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "services/AppConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const auto config =
        quibbix::AppConfig::parse(std::string(reinterpret_cast<const char*>(data), size), "app.json", error);
    if (!config && (error.empty() || error.find('\n') != std::string::npos)) {
        __builtin_trap();  // a refusal is always one line
    }
    return 0;
}
