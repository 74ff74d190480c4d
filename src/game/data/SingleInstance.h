#pragma once

#include "engine/GameObject.h"
#include "engine/Ref.h"
#include "engine/Runtime.h"

namespace quibbix {

enum class Survival { SurvivesLoads, EndsWithScene };
enum class DuplicateRemoval { WholeObject, ComponentOnly };

// The single-instance rule, run when a long-lived component is created: the
// first live one is kept in `instance`, a later copy removes itself. Returns
// whether `self` is the kept instance (a duplicate must do no further work).
template <class T>
bool applySingleInstanceRule(T& self, Ref<T>& instance, Survival survival,
                             DuplicateRemoval removal = DuplicateRemoval::WholeObject) {
    if (instance && instance.get() != &self) {
        if (removal == DuplicateRemoval::WholeObject) {
            self.runtime().destroy(self.gameObject());
        } else {
            self.runtime().destroy(self);
        }
        return false;
    }
    instance = Ref<T>(&self);
    if (survival == Survival::SurvivesLoads) {
        self.gameObject().markSurvivesLoads();
    }
    return true;
}

}  // namespace quibbix
