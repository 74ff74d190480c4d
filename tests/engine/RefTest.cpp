/*
 * Checks that a Ref handle reads empty as soon as its target is destroyed and stays empty after
 * the frame that frees the target. Each parameterized case builds a small object tree, copies its
 * handles, destroys something and compares a string of live bits before and after one frame. A
 * separate test covers null, equality, dereferencing and reset on a single component.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Ref.h"
#include "engine/Runtime.h"
#include "engine/widgets/Widgets.h"
#include "support/EngineFixture.h"

namespace quibbix {
namespace {

class Part : public Component {};
class OtherPart : public Component {};

// Parent (Part, OtherPart) with one Child (Part); every handle taken up front.
struct Tree {
    // Members are initialized in declaration order, so parent and child must stay declared ahead
    // of the handles, whose initializers add components to them.
    explicit Tree(Runtime& rt)
        : parent(rt.createObject("Parent")),
          child(parent.addChild("Child")),
          parentPart(&parent.addComponent<Part>()),
          parentOther(&parent.addComponent<OtherPart>()),
          childPart(&child.addComponent<Part>()),
          parentRef(&parent),
          childRef(&child) {}

    GameObject& parent;
    GameObject& child;
    Ref<Part> parentPart;
    Ref<OtherPart> parentOther;
    Ref<Part> childPart;
    Ref<GameObject> parentRef;
    Ref<GameObject> childRef;

    // Which handles still lead somewhere, in declaration order.
    std::string alive() const {
        std::string bits;
        for (bool live : {bool(parentRef), bool(parentPart), bool(parentOther), bool(childRef), bool(childPart)}) {
            bits += live ? '1' : '0';
        }
        return bits;
    }
};

// The same aliveAfter string is expected right after the destroy and again after the next frame,
// as a handle may neither lag behind nor come back.
struct DestroyCase {
    const char* label;
    std::function<void(Runtime&, Tree&)> destroy;
    const char* aliveAfter;  // parent, parentPart, parentOther, child, childPart
};

void PrintTo(const DestroyCase& row, std::ostream* out) {
    *out << row.label;
}

class RefTest : public test::RuntimeFixture, public ::testing::WithParamInterface<DestroyCase> {};

TEST_P(RefTest, ReadsEmptyAtOnceAndStaysEmptyAfterTheSweep) {
    Tree tree(rt);
    // This copies the handles and binds the references to the same objects, so both trees must
    // report the same bits throughout.
    const Tree copies = tree;  // copies taken before the destroy
    ASSERT_EQ(tree.alive(), "11111");

    GetParam().destroy(rt, tree);
    EXPECT_EQ(tree.alive(), GetParam().aliveAfter) << "before the end of the frame";
    EXPECT_EQ(copies.alive(), GetParam().aliveAfter);
    // A handle copied from one that is already empty must be empty as well. Position 4 of the
    // string is childPart.
    Ref<Part> copiedLater = tree.childPart;
    EXPECT_EQ(bool(copiedLater), tree.alive()[4] == '1');

    rt.frame(1.0 / 60.0);
    EXPECT_EQ(tree.alive(), GetParam().aliveAfter) << "after the sweep freed the targets";
    EXPECT_EQ(copies.alive(), GetParam().aliveAfter);
    EXPECT_EQ(bool(copiedLater), tree.alive()[4] == '1');
}

// Destroying an object takes its components and children with it, while destroying one component
// leaves its object and siblings: OneComponent clears just the second bit, giving 10111. The
// labels become test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Engine, RefTest,
    ::testing::Values(
        DestroyCase{"ParentObject", [](Runtime& rt, Tree& tree) { rt.destroy(tree.parent); }, "00000"},
        DestroyCase{"ChildObject", [](Runtime& rt, Tree& tree) { rt.destroy(tree.child); }, "11100"},
        DestroyCase{"OneComponent", [](Runtime& rt, Tree& tree) { rt.destroy(*tree.parentPart); }, "10111"},
        DestroyCase{"SceneLoad", [](Runtime& rt, Tree&) { rt.adoptScene(std::make_unique<SceneData>()); }, "00000"}),
    [](const ::testing::TestParamInfo<DestroyCase>& row) { return std::string(row.param.label); });

TEST(RefBasics, EmptyAndEqualityReadLikePointers) {
    test::Engine engine;
    GameObject& a = engine.rt.createObject("A");
    auto& part = a.addComponent<Part>();

    Ref<Part> none;
    EXPECT_FALSE(none);
    EXPECT_TRUE(none == nullptr);
    EXPECT_EQ(Ref<Part>(nullptr).get(), nullptr);

    Ref<Part> one(&part);
    Ref<Part> two = one;
    EXPECT_TRUE(one == two);
    EXPECT_EQ(two.get(), &part);
    EXPECT_EQ(&*two, &part);

    // Neither handle is told of the destroy, yet one now equals a handle that was never set. By
    // the time reset() is called, two has lost its target as well, so reset must accept that
    // state.
    engine.rt.destroy(part);
    EXPECT_TRUE(one == none) << "a destroyed target compares like an empty handle";
    two.reset();
    EXPECT_FALSE(two);
}

}  // namespace
}  // namespace quibbix
