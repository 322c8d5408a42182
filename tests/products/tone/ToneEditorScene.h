#pragma once

#include "products/SingleEditorScene.h"
#include "products/tone/ToneEditor.h"
#include "products/tone/ToneProcessor.h"

namespace testing_support
{
/** Korvo Tone with its editor open as a host opens it. E is ToneEditor or a test's subclass of it. */
template <typename E = ToneEditor>
using ToneEditorScene = SingleEditorScene<ToneProcessor, E, getKorvoToneSpriteSheets>;
} // namespace testing_support
