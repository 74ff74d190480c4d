#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace quibbix {

// The two-level debug log. Lines go to stderr and to an optional sink (the
// control protocol's event stream); many ordinary status lines of the game are
// written at the error level on purpose, through trace(): errors to the sink,
// but diagnostics like the information lines, which stderr can leave out.
//
// Whatever a caller passes, a line stays one line of bounded length: control
// characters and stray bytes are escaped and the text is cut after
// kLineLimit bytes, for stderr and the sink alike. Callers still quote the
// outside values they repeat, so that a cut value is seen as one.
class Log {
public:
    enum class Level { Info, Error };
    using Sink = std::function<void(Level, std::string_view)>;
    static constexpr std::size_t kLineLimit = 4096;

    void info(std::string_view text) { write(Level::Info, text); }
    void error(std::string_view text) { write(Level::Error, text); }
    // A status line the game writes at the error level: not a fault.
    void trace(std::string_view text) { write(Level::Error, text, true); }
    void write(Level level, std::string_view text, bool trace = false);

    void setSink(Sink sink) { sink_ = std::move(sink); }
    void setEchoToStderr(bool echo) { echoToStderr_ = echo; }
    // Off: stderr gets the faults only, not the information lines and traces.
    void setEchoDiagnostics(bool echo) { echoDiagnostics_ = echo; }

    static const char* levelName(Level level) { return level == Level::Info ? "info" : "error"; }

private:
    Sink sink_;
    bool echoToStderr_ = true;
    bool echoDiagnostics_ = true;
};

}  // namespace quibbix
