/*
 * Gathers the widget headers behind one include and declares the function that adds their types to
 * a registry.
 */
#pragma once

#include "engine/Reflection.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/FillImage.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/InputField.h"
#include "engine/widgets/RectTransform.h"
#include "engine/widgets/Slider.h"
#include "engine/widgets/Text.h"

namespace quibbix {

void registerWidgetTypes(TypeRegistry& registry);

}  // namespace quibbix
