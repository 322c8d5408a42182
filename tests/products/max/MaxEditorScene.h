#pragma once

#include "products/SingleEditorScene.h"
#include "products/max/MaxEditor.h"
#include "products/max/MaxProcessor.h"

namespace testing_support
{
/** Korvo Max with its editor open as a host opens it. E is MaxEditor or a test's subclass of it. */
template <typename E = MaxEditor> using MaxEditorScene = SingleEditorScene<MaxProcessor, E, getKorvoMaxSpriteSheets>;
} // namespace testing_support
