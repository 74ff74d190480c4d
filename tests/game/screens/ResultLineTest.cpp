// The fill mode's line on the result display: after a time-out the blank
// takes the right digit, and every row then reads as a true equation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/data/GameGlobal.h"
#include "game/screens/HomeScreen.h"

namespace quibbix {
namespace {

// Digits, + - x ÷ and brackets, with the usual precedence.
class Arithmetic {
public:
    explicit Arithmetic(std::string text) : text_(std::move(text)) {}
    // Parsing moves the read position, so one object evaluates its text once. The position must
    // end at the text's end, or a malformed row could pass on its readable first part.
    double value() {
        const double result = sum();
        EXPECT_EQ(at_, text_.size()) << "unread rest of " << text_;
        return result;
    }

private:
    // Works from left to right, so 3-1+1 goes 3, 2, 3. Products are read first, which gives them
    // their precedence.
    double sum() {
        double left = product();
        while (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) {
            const char op = text_[at_++];
            const double right = product();
            left = op == '+' ? left + right : left - right;
        }
        return left;
    }
    double product() {
        double left = factor();
        while (true) {
            if (at_ < text_.size() && text_[at_] == 'x') {
                ++at_;
                left *= factor();
            } else if (text_.compare(at_, 2, "÷") == 0) {
                // The division sign is two bytes in UTF-8, so two are compared and two skipped. At
                // the end of the text the comparison just fails, as the position may equal the
                // size.
                at_ += 2;
                left /= factor();
            } else {
                return left;
            }
        }
    }
    double factor() {
        if (at_ < text_.size() && text_[at_] == '(') {
            ++at_;
            const double inner = sum();
            ++at_;  // ')'
            return inner;
        }
        // A number is a single digit. Of 12 the 1 would be read and the 2 reported by value() as
        // unread.
        return text_[at_++] - '0';
    }
    std::string text_;
    std::size_t at_ = 0;
};

TEST(ResultLine, EveryFillRowWithItsKeyIsATrueEquation) {
    for (std::size_t row = 0; row < GameGlobal::kFillCount; ++row) {
        const std::string line = HomeScreen::filledEquation(GameGlobal::equationArray_FillType[row],
                                                            std::to_string(GameGlobal::Ans_FillType[row]));
        // A blank left in the line would otherwise be read as a digit, with '_' minus '0' giving
        // 47.
        ASSERT_EQ(line.find('_'), std::string::npos) << line;
        const auto equals = line.find('=');
        const double left = Arithmetic(line.substr(0, equals)).value();
        const double right = Arithmetic(line.substr(equals + 1)).value();
        // Division can leave fractions, so the sides are compared with a small tolerance.
        EXPECT_NEAR(left, right, 1e-9) << "row " << row << ": " << line;
    }
}

TEST(ResultLine, TheBlankTakesThePlayersDigitAfterAWrongAnswer) {
    EXPECT_EQ(HomeScreen::filledEquation("2-_=1", "3"), "2-3=1");
    EXPECT_EQ(HomeScreen::filledEquation("3-1+1=_", "2"), "3-1+1=2");
    EXPECT_EQ(HomeScreen::filledEquation("1+1=2", "3"), "1+1=2") << "no blank, nothing to fill";
}

}  // namespace
}  // namespace quibbix
