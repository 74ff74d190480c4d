#pragma once

#include <cstdint>

#include "engine/DrawList.h"

namespace quibbix {

// A hash of everything a renderer reads from a draw list: the same list
// hashes the same, and a change of anything drawn changes it (but for the
// odd collision). Front ends draw a frame again only when it changes.
// `caretShown`: the focused field's caret is in its on phase.
std::uint64_t drawSignature(const DrawList& list, bool caretShown);

// A front end's own part of what it shows (the window's size), mixed in.
std::uint64_t mixSignature(std::uint64_t signature, std::uint64_t value);
std::uint64_t mixSignature(std::uint64_t signature, float value);

}  // namespace quibbix
