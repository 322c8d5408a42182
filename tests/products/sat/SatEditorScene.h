#pragma once

#include "products/SingleEditorScene.h"
#include "products/sat/SaturateEditor.h"
#include "products/sat/SaturateProcessor.h"

namespace testing_support
{
/** Korvo Sat with its editor open as a host opens it. E is SaturateEditor or a test's subclass of it. */
template <typename E = SaturateEditor>
using SatEditorScene = SingleEditorScene<SaturateProcessor, E, getKorvoSatSpriteSheets>;
} // namespace testing_support
