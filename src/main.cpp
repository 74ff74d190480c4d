// quibbix: the game's executable. It reads the command line and hands over to
// a front end: headless, driven through the control protocol on stdin and
// stdout, or the window, whose module (and SDL with it) is loaded only then.
#include <dlfcn.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <system_error>

#include "desktop/CurlHttpClient.h"
#include "desktop/DesktopMain.h"
#include "headless/CommandLine.h"
#include "headless/HeadlessMain.h"
#include "host/DataFiles.h"
#include "host/ExitStatus.h"

namespace {

using quibbix::kExitBadStart;

// Loads the window's front end and runs it. The module takes the core from
// this executable, which exports it: one copy of everything.
int runDesktop(quibbix::CommandLine& line) {
    const auto modules = quibbix::DataFiles::desktopModules();
    for (const auto& module : modules) {
        std::error_code missing;
        if (!std::filesystem::exists(module, missing)) {
            continue;
        }
        void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            std::fprintf(stderr, "quibbix: cannot load the window's front end: %s\n", ::dlerror());
            return kExitBadStart;
        }
        const auto entry = reinterpret_cast<quibbix::DesktopMain>(::dlsym(handle, quibbix::kDesktopMainSymbol));
        if (entry == nullptr) {
            std::fprintf(stderr, "quibbix: %s is not the window's front end: it has no %s\n", module.c_str(),
                         quibbix::kDesktopMainSymbol);
            return kExitBadStart;
        }
        // Never unloaded: SDL's threads and handlers may outlive the call.
        return entry(&line);
    }
    std::string looked;
    for (const auto& module : modules) {
        looked += (looked.empty() ? "" : ", ") + module.string();
    }
    std::fprintf(stderr, "quibbix: cannot find the window's front end (looked for %s); --headless runs without it\n",
                 looked.empty() ? "the program's own path" : looked.c_str());
    return kExitBadStart;
}

}  // namespace

int main(int argc, char** argv) {
    // stdout is written only through std::cout and stdin read only through
    // std::cin: unsynced, each reply is not a write of its own.
    std::ios::sync_with_stdio(false);
    int status = 0;
    auto line = quibbix::readCommandLine(argc, argv, status);
    if (!line) {
        return status;
    }
    if (!line->headless) {
        return runDesktop(*line);
    }
    // A headless session online speaks HTTP through libcurl, as the window does.
    return quibbix::runHeadless(std::move(*line), [](quibbix::Log& log) {
        return std::make_unique<quibbix::CurlHttpClient>(quibbix::CurlHttpClient::Limits{}, &log);
    });
}
