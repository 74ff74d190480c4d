#pragma once

// A bare runtime for engine tests, without the game or the protocol:
//
//   class MyTest : public test::RuntimeFixture {};      // or a member test::Engine
//   TEST_F(MyTest, X) { rt.createObject("A"); frames(3); EXPECT_EQ(take(), ...); }

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Reflection.h"
#include "engine/Runtime.h"

namespace quibbix::test {

constexpr double kFrame = 1.0 / 60.0;

// The widget classes registered, the log kept off stderr with its error lines
// collected, and a journal for hooks and routines to write to. The journal
// and the error list outlive the runtime: routine frames destroyed with it may
// still write.
struct Engine {
    Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    void frames(int count, double seconds = kFrame);
    // The journal so far, emptied.
    std::vector<std::string> take();

    std::vector<std::string> calls;
    std::vector<std::string> errors;
    TypeRegistry types;
    Log log;
    Runtime rt{types, log};
};

class RuntimeFixture : public ::testing::Test, protected Engine {};

}  // namespace quibbix::test
