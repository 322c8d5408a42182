#pragma once

#include "editor/ResizableEditor.h"
#include "products/single/ProcessorShell.h"
#include "products/tone/ToneEditor.h"
#include "products/tone/ToneProcessor.h"
#include "support/TestHelpers.h"
#include "ui/GraphicsResource.h"
#include "ui/RefreshTicker.h"

#include <memory>

namespace testing_support
{
/** Korvo Tone with its editor open in the host wrapper, as a host opens it: the registry over Korvo
    Tone's own pictures, the processor prepared and, when asked, bypassed before the editor opens. E
    is ToneEditor or a test's subclass of it. */
template <typename E = ToneEditor> struct ToneEditorScene
{
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    explicit ToneEditorScene (bool bypassedBeforeOpening = false)
    {
        tone->init();
        tone->prepareToPlay (sampleRate, blockSize);
        if (bypassedBeforeOpening)
            tone->getGlobalEnable()->setValueNotifyingHost (0.0f);
        drainMessages();
        open();
    }

    ~ToneEditorScene()
    {
        host.reset();
        drainMessages();
        tone.reset();
        drainMessages();
        GraphicsResource::setSource ({});
    }

    void open()
    {
        ProcessorShell::useProductGraphics (*tone, getKorvoToneSpriteSheets());
        host = std::make_unique<ResizableEditor<E>> (*tone);
    }

    E& editor() { return host->getEditor(); }

    /** What the message thread does each 16 ms: the editor's own timer and the shared tick, so what
        other threads flagged is on the screen. */
    void tick()
    {
        editor().timerCallback();
        ticker->tick();
    }

    /** Sets a host parameter to a normalised value as a host does on the message thread. */
    static void set (juce::AudioProcessorParameter& parameter, float normalised)
    {
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (normalised);
        parameter.endChangeGesture();
    }

    std::unique_ptr<ToneProcessor> tone = std::make_unique<ToneProcessor>();
    std::unique_ptr<ResizableEditor<E>> host;
    SharedRefreshTicker ticker;
};
} // namespace testing_support
