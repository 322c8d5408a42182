#pragma once

#include "editor/ResizableEditor.h"
#include "products/single/ProcessorShell.h"
#include "support/TestHelpers.h"
#include "ui/GraphicsResource.h"
#include "ui/RefreshTicker.h"

#include <memory>

namespace testing_support
{
/** A single-module product with its editor open in the host wrapper, as a host opens it: the
    registry over the product's own pictures, the processor prepared and, when asked, bypassed before
    the editor opens. E is the product's editor or a test's subclass of it. */
template <typename P, typename E, const GraphicsResource::SpriteSheetRow* (*spriteSheets)()> struct SingleEditorScene
{
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    explicit SingleEditorScene (bool bypassedBeforeOpening = false)
    {
        processor->init();
        processor->prepareToPlay (sampleRate, blockSize);
        if (bypassedBeforeOpening)
            processor->getGlobalEnable()->setValueNotifyingHost (0.0f);
        drainMessages();
        open();
    }

    ~SingleEditorScene()
    {
        host.reset();
        drainMessages();
        processor.reset();
        drainMessages();
        GraphicsResource::setSource ({});
    }

    void open()
    {
        ProcessorShell::useProductGraphics (*processor, spriteSheets());
        host = std::make_unique<ResizableEditor<E>> (*processor);
    }

    E& editor() { return host->getEditor(); }

    /** What the message thread does each 16 ms: the editor's own timer and the shared tick, so what
        other threads flagged is on the screen. */
    void tick()
    {
        editor().timerCallback();
        ticker->tick();
    }

    /** Sets a host parameter to a normalised value as a host does on the message thread, and
        delivers what the change flagged: the editor takes it once the listener call has returned. */
    static void set (juce::AudioProcessorParameter& parameter, float normalised)
    {
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (normalised);
        parameter.endChangeGesture();
        drainMessages();
    }

    std::unique_ptr<P> processor = std::make_unique<P>();
    std::unique_ptr<ResizableEditor<E>> host;
    SharedRefreshTicker ticker;
};
} // namespace testing_support
