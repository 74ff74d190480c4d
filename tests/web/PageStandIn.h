#pragma once

// The tests' hold on the stand-in for the page (tests/web/page-stand-in.js)
// that src/web/Browser.cpp calls into under node.

#include <optional>
#include <string>

namespace quibbix::test::page {

// Empty storage that takes every write, nothing called yet.
void reset();
// From now on every localStorage write is refused (storage full), or taken again.
void refuseWrites(bool refuse);
std::optional<std::string> stored(const std::string& key);
void store(const std::string& key, const std::string& value);
// How often the front end has called the page's function `name` since reset().
int calls(const std::string& name);

}  // namespace quibbix::test::page
