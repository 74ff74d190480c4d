/*
 * Checks the quiz tables and constants that the game reads by row index. A small recursive-descent
 * evaluator computes each expression by itself, and its own tests come first because the table
 * tests rely on it. The question table is checked for correct keys, known rows, repeated rows and
 * operator bands, and the fill-in table is checked both as arithmetic and against the question row
 * of the same index. The last test runs two games side by side to show that score and time-out
 * state stays within one runtime.
 */
#include "game/data/GameGlobal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/Harness.h"

namespace quibbix {
namespace {

// The division sign as it must be stored: U+00F7 in UTF-8.
constexpr std::string_view kDivide = "\xC3\xB7";

// Either value is set and error is empty, or value is empty and error says what went wrong and at
// which byte.
struct Evaluation {
    std::optional<std::int64_t> value;
    std::string error;
};

// Independent evaluator for the quiz expressions, so the answer key is checked
// against arithmetic rather than against itself. Grammar:
//   expr   := term (('+' | '-') term)*
//   term   := factor (('x' | '÷') factor)*
//   factor := '1' | '2' | '3' | '(' expr ')'
// Every division must be exact; anything else is an error.
class ExpressionParser {
public:
    static Evaluation evaluate(std::string_view text) {
        ExpressionParser parser(text);
        const std::optional<std::int64_t> value = parser.expr();
        // A complete expression may stop before the end of the text: "2=2" yields 2 and halts at
        // byte 1, so leftover characters have to be turned into an error here.
        if (value && parser.pos_ != text.size()) {
            parser.fail("unexpected character");
        }
        // The error text decides the result, not the value, because the leftover check above fails
        // while a value is still set.
        if (!parser.error_.empty()) {
            return {std::nullopt, parser.error_ + " at byte " + std::to_string(parser.pos_)};
        }
        return {value, {}};
    }

private:
    explicit ExpressionParser(std::string_view text) : text_(text) {}

    // Loops instead of recursing on the right side, which makes + and - group from the left:
    // "3-1-1" goes 3, 2, 1. An empty first term skips the loop, and an empty later term returns at
    // once with the error already recorded.
    std::optional<std::int64_t> expr() {
        std::optional<std::int64_t> acc = term();
        while (acc) {
            if (accept("+")) {
                const auto rhs = term();
                if (!rhs)
                    return std::nullopt;
                *acc += *rhs;
            } else if (accept("-")) {
                const auto rhs = term();
                if (!rhs)
                    return std::nullopt;
                *acc -= *rhs;
            } else {
                break;
            }
        }
        return acc;
    }

    // Binds tighter than expr because it consumes all x and ÷ steps before returning. In "2+2÷2"
    // the second term comes back as 1, so the sum is 3.
    std::optional<std::int64_t> term() {
        std::optional<std::int64_t> acc = factor();
        while (acc) {
            if (accept("x")) {
                const auto rhs = factor();
                if (!rhs)
                    return std::nullopt;
                *acc *= *rhs;
            } else if (accept(kDivide)) {
                const auto rhs = factor();
                if (!rhs)
                    return std::nullopt;
                // The zero test must come first, since a remainder by zero is undefined. For "2÷3"
                // the remainder is 2, so the division is refused instead of being rounded to 0.
                if (*rhs == 0 || *acc % *rhs != 0) {
                    return fail("inexact division " + std::to_string(*acc) + "/" + std::to_string(*rhs));
                }
                *acc /= *rhs;
            } else {
                break;
            }
        }
        return acc;
    }

    // Takes one digit or a bracketed expression. There is no sign and no multi-digit number:
    // "-1+2" fails here, while "12" gives 1 and leaves the 2 for evaluate() to reject.
    std::optional<std::int64_t> factor() {
        if (accept("(")) {
            const auto inner = expr();
            if (!inner)
                return std::nullopt;
            if (!accept(")"))
                return fail("expected ')'");
            return inner;
        }
        if (pos_ < text_.size() && text_[pos_] >= '1' && text_[pos_] <= '3') {
            return text_[pos_++] - '0';
        }
        return fail("expected a digit 1-3 or '('");
    }

    // Consumes the token only on a full match, so half of the two-byte ÷ leaves pos_ unchanged.
    // pos_ advances only over matched text and thus stays within text_.size(), which substr needs
    // in order not to throw; at the end it yields an empty view.
    bool accept(std::string_view token) {
        if (text_.substr(pos_).starts_with(token)) {
            pos_ += token.size();
            return true;
        }
        return false;
    }

    // Keeps the first message, the one nearest the cause. Returning nullopt_t lets callers write
    // "return fail(...)" from functions with an optional result.
    std::nullopt_t fail(std::string message) {
        if (error_.empty())
            error_ = std::move(message);
        return std::nullopt;
    }

    // A view, not a copy: the caller's text has to outlive the parser, which exists only during
    // evaluate().
    std::string_view text_;
    std::size_t pos_ = 0;
    std::string error_;
};

// A broken evaluator would make the table checks below meaningless.
TEST(ExpressionParserTest, AppliesPrecedenceAndLeftToRight) {
    const struct {
        std::string text;
        std::int64_t value;
    } cases[] = {
        {"3-1-1", 1},                               // not 3-(1-1)
        {"2+2" + std::string(kDivide) + "2", 3},    // not (2+2)/2
        {"3x2" + std::string(kDivide) + "3x1", 2},  // left to right
        {"3-2x2+2", 1},                             // negative intermediate
        {"(3x3)-(2x3)", 3},
        {"((2))", 2},
    };
    for (const auto& c : cases) {
        const Evaluation e = ExpressionParser::evaluate(c.text);
        ASSERT_TRUE(e.value) << c.text << ": " << e.error;
        EXPECT_EQ(*e.value, c.value) << c.text;
    }
}

TEST(ExpressionParserTest, RejectsMalformedOrInexact) {
    const std::string div(kDivide);
    // Covers wrong operator characters, digits outside 1 to 3, spaces, unbalanced brackets,
    // inexact divisions and broken encodings of ÷. The last entry is written as two literals
    // because a \x escape swallows following hex digits, and the 2 would become part of it.
    const std::string rejected[] = {
        "",
        "2*2",
        "2X2",
        "2/2",
        "12",
        "4-1",
        "0+1",
        "2 +1",
        "-1+2",
        "(2+1",
        "2+1)",
        "2+",
        "2=2",
        "2+_",
        "2" + div + "3",
        "(3-1)" + div + "3",
        "2\xC3",
        "2\xF7"
        "2",
    };
    for (const auto& text : rejected) {
        EXPECT_FALSE(ExpressionParser::evaluate(text).value) << '"' << text << '"';
    }
}

TEST(GameGlobalQuestionTable, EveryKeyIsTheValueOfItsExpression) {
    for (std::size_t i = 0; i < GameGlobal::kQuestionCount; ++i) {
        const std::string& expr = GameGlobal::equationArray[i];
        const Evaluation e = ExpressionParser::evaluate(expr);
        // ASSERT ends the whole test at the first row that does not parse, since the value is read
        // next; the EXPECT checks let later rows still be reported.
        ASSERT_TRUE(e.value) << "row " << i << " \"" << expr << "\": " << e.error;
        EXPECT_EQ(*e.value, GameGlobal::Ans[i]) << "row " << i << " \"" << expr << '"';
        EXPECT_GE(GameGlobal::Ans[i], 1) << "row " << i;
        EXPECT_LE(GameGlobal::Ans[i], 3) << "row " << i;
    }
}

TEST(GameGlobalFillTable, EveryKeyCompletesItsEquation) {
    for (std::size_t i = 0; i < GameGlobal::kFillCount; ++i) {
        const std::string& eq = GameGlobal::equationArray_FillType[i];
        const std::int32_t key = GameGlobal::Ans_FillType[i];
        SCOPED_TRACE("fill row " + std::to_string(i) + " \"" + eq + "\"");
        // With exactly one blank and one equals sign, both find calls below are sure to succeed
        // and to point at the only match.
        ASSERT_EQ(std::count(eq.begin(), eq.end(), '_'), 1);
        ASSERT_EQ(std::count(eq.begin(), eq.end(), '='), 1);
        ASSERT_GE(key, 1);
        ASSERT_LE(key, 3);

        std::string filled = eq;
        // The key was checked to be 1 to 3, so it fits in one character. Row 41, "3-3+3=_" with
        // key 3, becomes "3-3+3=3", and both sides evaluate to 3.
        filled[filled.find('_')] = static_cast<char>('0' + key);
        const std::size_t eqPos = filled.find('=');
        const Evaluation left = ExpressionParser::evaluate(std::string_view(filled).substr(0, eqPos));
        const Evaluation right = ExpressionParser::evaluate(std::string_view(filled).substr(eqPos + 1));
        ASSERT_TRUE(left.value) << left.error;
        ASSERT_TRUE(right.value) << right.error;
        EXPECT_EQ(*left.value, *right.value);
    }
}

// A fill row hides either the result or one digit of the question. For "2+1-1-1" with value 1,
// "2+1-1-1=_" would need key 1, and "_+1-1-1=1" would need key 2. Row i must match question row i,
// so reordering one table alone breaks this test.
TEST(GameGlobalFillTable, EachRowIsTheSameQuestionRowWithOneBlank) {
    for (std::size_t i = 0; i < GameGlobal::kFillCount; ++i) {
        const std::string& question = GameGlobal::equationArray[i];
        const std::int32_t value = GameGlobal::Ans[i];
        const std::string& eq = GameGlobal::equationArray_FillType[i];
        const std::int32_t key = GameGlobal::Ans_FillType[i];
        SCOPED_TRACE("row " + std::to_string(i) + " \"" + question + "\" -> \"" + eq + "\"");

        const std::size_t eqPos = eq.find('=');
        ASSERT_NE(eqPos, std::string::npos);
        const std::string left = eq.substr(0, eqPos);
        const std::string right = eq.substr(eqPos + 1);

        // Blank on the result side: the left side must be the untouched question and the key its
        // value.
        if (right == "_") {
            EXPECT_EQ(left, question);
            EXPECT_EQ(key, value);
            continue;
        }
        EXPECT_EQ(right, std::to_string(value));
        // Equal lengths make the byte-by-byte comparison valid and keep question[j] in range.
        ASSERT_EQ(left.size(), question.size());
        std::vector<std::size_t> differing;
        for (std::size_t j = 0; j < left.size(); ++j) {
            if (left[j] != question[j])
                differing.push_back(j);
        }
        // Guards front() below, and also rejects a row that changed something besides the blank.
        ASSERT_EQ(differing.size(), 1U);
        const std::size_t j = differing.front();
        EXPECT_EQ(left[j], '_');
        ASSERT_GE(question[j], '1');
        ASSERT_LE(question[j], '3');
        EXPECT_EQ(key, question[j] - '0');
    }
}

TEST(GameGlobalQuestionTable, KnownRows) {
    EXPECT_EQ(GameGlobal::equationArray[0], "2+1-1-1");
    EXPECT_EQ(GameGlobal::Ans[0], 1);
    // The literal is split after \xB7 so that the following 2 is not read as part of the escape.
    EXPECT_EQ(GameGlobal::equationArray[203],
              "2+2\xC3\xB7"
              "2");
    EXPECT_EQ(GameGlobal::Ans[203], 3);
    EXPECT_EQ(GameGlobal::equationArray_FillType[41], "3-3+3=_");
    EXPECT_EQ(GameGlobal::Ans_FillType[41], 3);
}

TEST(GameGlobalQuestionTable, DuplicatesKeepTheirOwnRows) {
    const std::set<std::string> distinct(GameGlobal::equationArray.begin(), GameGlobal::equationArray.end());
    // The set folds repeated expressions together, so this pins how many different questions the
    // table holds. Removing a repeat would leave this count alone but shift the rows after it.
    EXPECT_EQ(distinct.size(), 169U);

    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < GameGlobal::kQuestionCount; ++i) {
        if (GameGlobal::equationArray[i] == "2x2-1")
            rows.push_back(i);
    }
    EXPECT_EQ(rows, (std::vector<std::size_t>{48, 66, 89, 99}));
}

// The game draws from the table by index range to set difficulty, so the
// operator bands must stay where they are.
TEST(GameGlobalQuestionTable, OperatorsFollowTheDifficultyBands) {
    const auto has = [](std::size_t i, std::string_view token) {
        return GameGlobal::equationArray[i].find(token) != std::string::npos;
    };
    for (std::size_t i = 0; i < GameGlobal::kQuestionCount; ++i) {
        const std::string& expr = GameGlobal::equationArray[i];
        // Rows 0 to 41 use only digits, + and -. Rows 42 to 135 may add x but neither ÷ nor
        // brackets. Later rows are covered by the sets and the count below.
        if (i <= 41) {
            EXPECT_EQ(expr.find_first_not_of("123+-"), std::string::npos) << "row " << i << ' ' << expr;
        } else if (i <= 135) {
            EXPECT_FALSE(has(i, kDivide) || has(i, "(")) << "row " << i << ' ' << expr;
        }
    }

    // Comparing the exact set of exceptions catches a row that lost its x as well as a listed row
    // that gained one.
    std::set<std::size_t> withoutTimes;
    for (std::size_t i = 42; i <= 135; ++i) {
        if (!has(i, "x"))
            withoutTimes.insert(i);
    }
    EXPECT_EQ(withoutTimes, (std::set<std::size_t>{114, 127, 130}));

    std::set<std::size_t> withoutDivide;
    for (std::size_t i = 136; i < GameGlobal::kQuestionCount; ++i) {
        if (!has(i, kDivide))
            withoutDivide.insert(i);
    }
    EXPECT_EQ(withoutDivide, (std::set<std::size_t>{158, 163, 167, 179, 191, 201}));

    // Counts rows, not brackets: an expression with two bracketed parts adds one.
    int bracketed = 0;
    for (std::size_t i = 154; i < GameGlobal::kQuestionCount; ++i) {
        if (has(i, "("))
            ++bracketed;
    }
    EXPECT_EQ(bracketed, 46);
}

// True when no other float lies closer to byte/255 than f does.
bool isNearestFloatToByte(float f, int byte) {
    // A float times 255 is exact in double, so the errors are compared exactly.
    const auto error = [byte](float x) { return std::fabs(static_cast<double>(x) * 255.0 - byte); };
    // Checking the two adjacent floats is enough, because the error only grows further away from
    // byte/255. A tie counts as nearest.
    const float below = std::nextafter(f, -std::numeric_limits<float>::infinity());
    const float above = std::nextafter(f, std::numeric_limits<float>::infinity());
    return error(f) <= error(below) && error(f) <= error(above);
}

TEST(GameGlobalConstants, TextColoursAreTheNearestFloatsToTheirBytes) {
    const struct {
        const char* name;
        Color colour;
        int r, g, b, a;
    } cases[] = {
        {"green", GameGlobal::equationTextColorGreen, 26, 250, 11, 255},
        {"white", GameGlobal::equationTextColorWhite, 41, 107, 221, 255},
        {"yellow", GameGlobal::equationTextColorYellow, 250, 241, 11, 255},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(isNearestFloatToByte(c.colour.r, c.r)) << c.name << " r=" << c.colour.r;
        EXPECT_TRUE(isNearestFloatToByte(c.colour.g, c.g)) << c.name << " g=" << c.colour.g;
        EXPECT_TRUE(isNearestFloatToByte(c.colour.b, c.b)) << c.name << " b=" << c.colour.b;
        EXPECT_TRUE(isNearestFloatToByte(c.colour.a, c.a)) << c.name << " a=" << c.colour.a;
    }
}

TEST(GameGlobalConstants, TauntsInOrder) {
    const std::array<std::string, 5> expected = {"Is it really YOU?", "Are you SURE?", "Seriously?", "REALLY?",
                                                 "WHAT?"};
    EXPECT_EQ(GameGlobal::wrongAnsText, expected);
}

// The holders and instances belong to one runtime: a game that ends in one
// leaves another runtime in the same process untouched.
TEST(GameGlobalConstants, HoldersReadClearedUntilAGameOfTheirOwnRuntimeEnds) {
    test::Harness played;
    test::Harness untouched;
    ASSERT_TRUE(played.start("MainScene"));
    ASSERT_TRUE(untouched.start("MainScene"));
    for (const char* holder : {"BESTSCORE_", "BestScore1_", "BestScore2_"}) {
        EXPECT_EQ(untouched.get(std::string("GameGlobal.") + holder), 0) << holder;
    }
    EXPECT_EQ(untouched.get("GameGlobal.timeLimitEnds"), false);

    played.ok("set GamePlayScript.active true");
    played.ok("call GamePlayScript.onPlayClick AnswerTypeGame");
    // Indexed by ansValue, so 2 presses onAnsButtonTwoClick. Slot 0 is filler that lets answers 1
    // to 3 be used without subtracting one.
    const char* answers[] = {"", "onAnsButtonOneClick", "onAnsButtonTwoClick", "onAnsButtonThreeClick"};
    played.ok(std::string("press GamePlayScript.") + answers[played.get("GamePlayScript.ansValue").get<int>()]);
    played.ok("wait 30");  // the bar drains: a time-out
    EXPECT_EQ(played.get("GameGlobal.timeLimitEnds"), true);
    EXPECT_EQ(untouched.get("GameGlobal.timeLimitEnds"), false);
    EXPECT_EQ(untouched.get("GameGlobal.BESTSCORE_"), 0);
    EXPECT_NE(played.get("SoundManager.instance"), nullptr);
    EXPECT_NE(untouched.get("SoundManager.instance"), nullptr);
}

}  // namespace
}  // namespace quibbix
