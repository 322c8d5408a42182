#pragma once

#include "products/SingleEditorScene.h"
#include "products/mod/SfxEditor.h"
#include "products/mod/SfxProcessor.h"

namespace testing_support
{
/** Korvo Mod with its editor open as a host opens it. E is SfxEditor or a test's subclass of it. */
template <typename E = SfxEditor> using ModEditorScene = SingleEditorScene<SfxProcessor, E, getKorvoModSpriteSheets>;
} // namespace testing_support
