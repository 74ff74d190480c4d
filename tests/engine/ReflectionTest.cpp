/*
 * Checks how JSON values enter and leave typed C++ values. The Codec tests call read() and write()
 * directly: an empty string means success, other text is an error, and a rejected read must leave
 * the target as it was. The Reflection tests go one layer up, finding a field or an operation by
 * name in a TypeInfo and running it on a live component, where the same convention for errors
 * holds.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "engine/Log.h"
#include "engine/Reflection.h"
#include "engine/Runtime.h"
#include "engine/widgets/Widgets.h"
#include "support/EngineFixture.h"

namespace quibbix {
namespace {

TEST(Codec, EnumReadsByNameOrNumber) {
    const std::pair<const char*, TextAlign> good[] = {{R"("Left")", TextAlign::Left},
                                                      {R"("Right")", TextAlign::Right},
                                                      {"1", TextAlign::Center},
                                                      {"2", TextAlign::Right}};
    for (auto [text, expected] : good) {
        // Start from a value other than the expected one, so that a read that reports success
        // without storing anything is caught.
        TextAlign value = expected == TextAlign::Left ? TextAlign::Right : TextAlign::Left;
        EXPECT_EQ(Codec<TextAlign>::read(value, Json::parse(text), NullResolver{}), "") << text;
        EXPECT_EQ(value, expected) << text;
    }
    // Names are case-sensitive, 3 and -1 match no enumerator, and 1.0 is refused although it is
    // whole, because it is a floating-point literal. The last number is 2^64 - 1, which would
    // become -1 if forced into a signed 64-bit type.
    for (const char* text : {R"("center")", R"("Middle")", "3", "-1", "1.0", "true", "null", "18446744073709551615"}) {
        TextAlign value = TextAlign::Right;
        EXPECT_NE(Codec<TextAlign>::read(value, Json::parse(text), NullResolver{}), "") << text;
        EXPECT_EQ(value, TextAlign::Right) << "a rejected value leaves the field alone: " << text;
    }
    EXPECT_EQ(Codec<TextAlign>::write(TextAlign::Center), Json("Center"));
}

TEST(Codec, Int32AcceptsExactlyItsRange) {
    // The smallest value is spelled as a subtraction because 2147483648 on its own does not fit a
    // 32-bit int.
    const std::pair<const char*, std::int32_t> good[] = {
        {"0", 0}, {"-7", -7}, {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1}};
    for (auto [text, expected] : good) {
        std::int32_t value = 99;
        EXPECT_EQ(Codec<std::int32_t>::read(value, Json::parse(text), NullResolver{}), "") << text;
        EXPECT_EQ(value, expected) << text;
    }
    // Large positive literals are unsigned in the parser and must not wrap
    // into range on their way to a signed type.
    for (const char* text : {"2147483648", "-2147483649", "4294967295", "4294967297", "9223372036854775808",
                             "18446744073709551615", "2.0", "1e3", R"("5")", "true", "null"}) {
        // 4294967297 is 2^32 + 1, so keeping just its low 32 bits would yield a plausible 1. The
        // untouched 99 shows that nothing was stored before the rejection.
        std::int32_t value = 99;
        EXPECT_NE(Codec<std::int32_t>::read(value, Json::parse(text), NullResolver{}), "") << text;
        EXPECT_EQ(value, 99) << text;
    }
}

TEST(Codec, FloatRejectsWhatAFloatCannotHold) {
    // The largest finite float is about 3.4028e38, so -1e39 is too large in magnitude while
    // -3.4e38 further down still fits.
    for (const char* text : {"1e300", "-1e39", R"("1")", "null"}) {
        float value = 5.0F;
        EXPECT_NE(Codec<float>::read(value, Json::parse(text), NullResolver{}), "") << text;
        EXPECT_EQ(value, 5.0F) << text;
    }
    float value = 0.0F;
    EXPECT_EQ(Codec<float>::read(value, Json::parse("-3.4e38"), NullResolver{}), "");
    EXPECT_FLOAT_EQ(value, -3.4e38F);
}

// Works for a T that can be copied and compared with ==. The original should differ from the
// numbers in the text, or a partial write would go unnoticed.
template <class T>
void expectRejected(const T& original, const char* text) {
    T value = original;
    EXPECT_NE(Codec<T>::read(value, Json::parse(text), NullResolver{}), "") << text;
    EXPECT_EQ(value, original) << "a rejected array leaves every element alone: " << text;
}

// Each element of a vector or colour obeys the float rule.
TEST(Codec, VectorsAndColoursReadEachElementAsAFloat) {
    // In [0, -1e39] the first element is valid and the second is not. The 7 must survive, so all
    // elements have to be checked before one is stored. Arrays of the wrong length and values that
    // are no array are refused too.
    for (const char* text : {"[1e300, 0]", "[0, -1e39]", "[0, \"1\"]", "[0, null]", "[0]", "[0, 0, 0]", "1"}) {
        expectRejected(Vec2{7.0F, 8.0F}, text);
    }
    for (const char* text : {"[1e300, 0, 0]", "[0, 1e39, 0]", "[0, 0, -3.5e38]", "[0, true, 0]", "[0, 0]"}) {
        expectRejected(Vec3{7.0F, 8.0F, 9.0F}, text);
    }
    for (const char* text : {"[1e39, 0, 0, 1]", "[0, 0, 0, 1e300]", "[0, 0, 0, \"1\"]", "[0, 0, 0]", "{}"}) {
        expectRejected(Color{0.1F, 0.2F, 0.3F, 0.4F}, text);
    }
    Color color{};
    EXPECT_EQ(Codec<Color>::read(color, Json::parse("[0, 0.5, 1, -3.4e38]"), NullResolver{}), "");
    EXPECT_EQ(color, (Color{0.0F, 0.5F, 1.0F, -3.4e38F}));
    Vec3 vec{};
    EXPECT_EQ(Codec<Vec3>::read(vec, Json::parse("[1, -2, 3.4e38]"), NullResolver{}), "");
    EXPECT_EQ(vec, (Vec3{1.0F, -2.0F, 3.4e38F}));
}

TEST(Reflection, FillAmountIsClampedWhenWrittenThroughItsField) {
    test::Engine engine;
    auto& fill = engine.rt.createObject("Bar").addComponent<FillImage>();
    const TypeInfo* type = engine.types.find("FillImage");
    ASSERT_NE(type, nullptr);
    const FieldInfo* field = type->findField("fillAmount");
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->write);

    // Each row is read back through the getter and through the field, so both must show the
    // clamped value: 1.5 is accepted without an error and reads as 1. The last row leaves 1.0
    // behind, which the check after the loop relies on.
    const std::pair<float, float> table[] = {{-0.5F, 0.0F}, {1.5F, 1.0F}, {0.25F, 0.25F}, {0.0F, 0.0F}, {1.0F, 1.0F}};
    for (auto [written, read] : table) {
        EXPECT_EQ(field->write(type->self(fill), Json(written), NullResolver{}), "");
        EXPECT_FLOAT_EQ(fill.fillAmount(), read) << "wrote " << written;
        EXPECT_FLOAT_EQ(field->read(type->self(fill)).get<float>(), read) << "wrote " << written;
    }
    // Out-of-range numbers are clamped, but a value of the wrong type is an error and leaves the
    // fill amount alone.
    EXPECT_NE(field->write(type->self(fill), Json("full"), NullResolver{}), "");
    EXPECT_FLOAT_EQ(fill.fillAmount(), 1.0F);
}

TEST(Reflection, OperationsCheckTheirArgument) {
    // The operations are described from member function pointers, and the parameter list decides
    // takesArgument: add has an amount and reset has none.
    struct Counter : Component {
        std::int32_t total = 0;
        void add(std::int32_t amount) { total += amount; }
        void reset() { total = 0; }
        static TypeInfo describe() {
            return Describe<Counter>("Counter").op("add", &Counter::add).op("reset", &Counter::reset);
        }
    };
    test::Engine engine;
    auto& counter = engine.rt.createObject("C").addComponent<Counter>();
    const TypeInfo& type = typeInfoOf<Counter>();
    const OpInfo* add = type.findOp("add");
    const OpInfo* reset = type.findOp("reset");
    ASSERT_NE(add, nullptr);
    ASSERT_NE(reset, nullptr);
    EXPECT_TRUE(add->takesArgument);
    EXPECT_FALSE(reset->takesArgument);

    const Json four(4);
    // The argument goes in by pointer, with null meaning that none was given. A wrong type, a
    // missing argument and a superfluous one must each be refused.
    const Json word("four");
    EXPECT_EQ(add->invoke(counter, &four), "");
    EXPECT_EQ(counter.total, 4);
    EXPECT_NE(add->invoke(counter, &word), "");
    EXPECT_NE(add->invoke(counter, nullptr), "");
    EXPECT_NE(reset->invoke(counter, &four), "");
    // The total would be 0 here if reset had run in spite of its extra argument.
    EXPECT_EQ(counter.total, 4) << "a rejected call does nothing";
    EXPECT_EQ(reset->invoke(counter, nullptr), "");
    EXPECT_EQ(counter.total, 0);
}

}  // namespace
}  // namespace quibbix
