#pragma once

#include "engine/Ref.h"
#include "engine/Runtime.h"

namespace quibbix {

template <class T>
struct InstanceSlot {
    Ref<T> ref;
};

// The `instance` of a single-instance class belongs to one runtime, not to the
// process: two games in one process (as in the tests) keep their own.
template <class T>
Ref<T>& runtimeInstance(Runtime& runtime) {
    return runtime.local<InstanceSlot<T>>().ref;
}

}  // namespace quibbix
