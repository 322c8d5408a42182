#pragma once

#include "editor/EditorTestSupport.h"
#include "editor/ResizableEditor.h"
#include "products/pro/TelvarPluginEditor.h"

#include <algorithm>
#include <map>
#include <memory>

namespace testing_support
{
/** Runs no fade by itself: each fade the editor asks for waits until the test advances time. */
struct SteppedFades : Tooltip::AlphaAnimator
{
    struct Fade
    {
        float from = 0.0f, to = 0.0f;
        int milliseconds = 0, elapsed = 0;
    };

    void animateAlpha (juce::Component& component, float targetAlpha, int milliseconds) override
    {
        running[&component] = Fade{component.getAlpha(), targetAlpha, milliseconds, 0};
        ++started[&component];
    }

    void cancel (juce::Component& component) override { running.erase (&component); }

    void advance (int milliseconds)
    {
        for (auto it = running.begin(); it != running.end();)
        {
            auto& fade = it->second;
            fade.elapsed = std::min (fade.elapsed + milliseconds, fade.milliseconds);
            const float done = fade.milliseconds > 0 ? (float)fade.elapsed / (float)fade.milliseconds : 1.0f;
            it->first->setAlpha (fade.from + (fade.to - fade.from) * done);
            it = fade.elapsed >= fade.milliseconds ? running.erase (it) : std::next (it);
        }
    }

    bool isRunning (juce::Component& component) const { return running.count (&component) > 0; }

    std::map<juce::Component*, Fade> running;
    std::map<juce::Component*, int> started;
};

/** Korvo Pro's processor with its own editor in the host wrapper, as a host opens it, over fresh
    folders and settings; the pictures are Korvo Pro's own or the frame-coded copies. */
template <typename Graphics = ScopedProGraphics> struct ProEditorScene : EditorSurroundings<Graphics>
{
    explicit ProEditorScene (bool prepared = true)
    {
        pro->init();
        if (prepared)
            pro->prepareToPlay (sampleRate, blockSize);
        host = std::make_unique<ResizableEditor<TelvarPluginEditor>> (*pro);
        editor().overlayAnimator = &fades;
    }

    ~ProEditorScene()
    {
        host.reset();
        pro.reset();
        drainMessages();
    }

    TelvarPluginEditor& editor() { return host->getEditor(); }
    TargetedUndoManager& undo() { return *editor().undoManagerReference.getUndoManager(); }

    /** Sets a host parameter on the message thread, as the host's own thread would there, and
        delivers what the change flagged: the editor takes it once the listener call has returned. */
    static void set (juce::AudioProcessorParameter& parameter, float normalised)
    {
        parameter.setValueNotifyingHost (normalised);
        drainMessages();
    }

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    SteppedFades fades;
    std::unique_ptr<TelvarPluginProcessor> pro = std::make_unique<TelvarPluginProcessor>();
    std::unique_ptr<ResizableEditor<TelvarPluginEditor>> host;
};

/** The scene's editor on the desktop, driven by mouse input through its window's peer. */
template <typename Graphics = ScopedProGraphics> struct ShownProEditorScene : ProEditorScene<Graphics>, ShownOnDesktop
{
    ShownProEditorScene() : ShownOnDesktop (*this->host) {}

    /** A point of a component in the window's coordinates. */
    juce::Point<float> at (juce::Component& component, juce::Point<int> local)
    {
        return this->host->getLocalPoint (&component, local.toFloat());
    }

    juce::Point<float> centreOf (juce::Component& component)
    {
        return at (component, component.getLocalBounds().getCentre());
    }
};
} // namespace testing_support
