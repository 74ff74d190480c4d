#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quibbix {

// The words of a control command, read the same way by every command of
// every front end.

// Splits off the first word; the rest keeps its inner spaces (a string value).
std::string firstWord(std::string& rest);

// A decimal number: an optional sign, then digits with at most one point
// among or after them ("3", "-0.5", ".25", "2."). No spaces, exponent,
// hexadecimal, infinity or NaN, and the point is always '.', whatever the
// locale. Up to 15 significant digits it reads exactly as strtod would.
bool readDecimal(std::string_view text, double& out);

// A float as readDecimal reads it back to the same float: nine significant
// digits, and never an exponent (a replay's taps).
std::string writeDecimal(float value);

// Plain decimal digits only, no sign, from 0 up to `most`.
bool readWholeNumber(std::string_view text, std::uint64_t most, std::uint64_t& out);

}  // namespace quibbix
