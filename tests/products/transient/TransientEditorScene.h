#pragma once

#include "products/SingleEditorScene.h"
#include "products/transient/TransientEditor.h"
#include "products/transient/TransientProcessor.h"

namespace testing_support
{
/** Korvo Transient with its editor open as a host opens it. E is TransientEditor or a test's
    subclass of it. */
template <typename E = TransientEditor>
using TransientEditorScene = SingleEditorScene<TransientProcessor, E, getKorvoTransientSpriteSheets>;
} // namespace testing_support
