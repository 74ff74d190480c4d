#include "headless/CommandWords.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace quibbix {

namespace {

// 10^n, exactly, as far as a double holds it exactly.
double powerOfTen(int n) {
    static constexpr std::array<double, 23> kExact = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    return n < static_cast<int>(kExact.size()) ? kExact[static_cast<std::size_t>(n)] : std::pow(10.0, n);
}

}  // namespace

std::string firstWord(std::string& rest) {
    std::size_t begin = rest.find_first_not_of(" \t");
    if (begin == std::string::npos) {
        rest.clear();
        return {};
    }
    std::size_t end = rest.find_first_of(" \t", begin);
    std::string word = rest.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    rest = end == std::string::npos ? std::string{} : rest.substr(end);
    std::size_t trim = rest.find_first_not_of(" \t");
    rest = trim == std::string::npos ? std::string{} : rest.substr(trim);
    return word;
}

bool readDecimal(std::string_view text, double& out) {
    // The digits kept as one whole number and the power of ten it is divided
    // by: below 2^53 over at most 10^22, both are exact doubles, and the one
    // division rounds correctly. Digits past 19 only scale the value.
    constexpr std::uint64_t kKeepsAnotherDigit = 1000000000000000000ULL;
    std::size_t at = 0;
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        ++at;
    }
    std::uint64_t digits = 0;
    int scale = 0;
    bool any = false;
    bool point = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') {
            return false;
        }
        any = true;
        if (digits < kKeepsAnotherDigit) {
            digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
            scale += point ? 1 : 0;
        } else if (!point) {
            --scale;
        }
    }
    if (!any) {
        return false;
    }
    const double value = scale >= 0 ? static_cast<double>(digits) / powerOfTen(scale)
                                    : static_cast<double>(digits) * powerOfTen(-scale);
    if (!std::isfinite(value)) {
        return false;
    }
    out = negative ? -value : value;
    return true;
}

std::string writeDecimal(float value) {
    // The largest float has 39 digits before the point.
    char text[128];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    if (std::strchr(text, 'e') == nullptr) {
        return text;
    }
    // Below 1e-4 (or huge): all the places its nine digits need, then the
    // zeros past them cut.
    std::snprintf(text, sizeof text, "%.48f", static_cast<double>(value));
    std::string fixed = text;
    if (fixed.find('.') != std::string::npos) {
        fixed.erase(fixed.find_last_not_of('0') + 1);
        if (fixed.back() == '.') {
            fixed.pop_back();
        }
    }
    return fixed;
}

bool readWholeNumber(std::string_view text, std::uint64_t most, std::uint64_t& out) {
    if (text.empty() || text.size() > 19) {
        return false;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > most) {
        return false;
    }
    out = value;
    return true;
}

}  // namespace quibbix
