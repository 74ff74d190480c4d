#pragma once

#include <string>
#include <utility>

#include "engine/GameObject.h"
#include "engine/Ref.h"
#include "engine/widgets/Text.h"

namespace quibbix {

// The small edits screens make to the objects the scene hands them. A
// reference the scene left empty is tolerated: nothing happens.
inline void show(const Ref<GameObject>& object, bool visible) {
    if (object) {
        object->setActive(visible);
    }
}

inline void setText(const Ref<Text>& label, std::string text) {
    if (label) {
        label->setText(std::move(text));
    }
}

}  // namespace quibbix
