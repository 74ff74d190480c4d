#pragma once

namespace quibbix {

// The exit statuses of every front end, beside 0 for a good run.
// A bad command line, scene, settings or replay file, or a front end that
// cannot be loaded.
inline constexpr int kExitBadStart = 2;
// The platform (SDL, the fonts) could not start, or the preferences could not
// be saved.
inline constexpr int kExitPlatformFailure = 1;
// No folder for the preferences, or another game holds the file.
inline constexpr int kExitPreferencesRefused = 1;

}  // namespace quibbix
