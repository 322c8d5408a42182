#pragma once

#include "products/SingleEditorScene.h"
#include "products/comp/CompEditor.h"
#include "products/comp/CompProcessor.h"

namespace testing_support
{
/** Korvo Comp with its editor open as a host opens it. E is CompEditor or a test's subclass of it. */
template <typename E = CompEditor>
using CompEditorScene = SingleEditorScene<CompProcessor, E, getKorvoCompSpriteSheets>;
} // namespace testing_support
