#pragma once

#include "editor/WindowPainting.h"
#include "framework/SettingsFile.h"
#include "ui/ComponentWithControlParameter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The bounds every host editor keeps to, whatever the settings file or the host asks: a hand-edited
    "uiScale" of 5000 or a host forcing a size of 0 would otherwise ask for a window of tens of
    thousands of pixels or a singular transform. */
namespace UIScaleLimits
{
inline constexpr int minPercent = 25;
inline constexpr int maxPercent = 300;
inline constexpr float minScale = (float)minPercent / 100.0f;
inline constexpr float maxScale = (float)maxPercent / 100.0f;

/** A positive "uiScale" as a factor, within the limits. */
inline float scaleForPercent (int percent) { return (float)juce::jlimit (minPercent, maxPercent, percent) / 100.0f; }

/** round(base × scale) in single precision, halves to the even neighbour. */
inline int scaledLength (int base, float scale) { return (int)std::nearbyint ((float)base * scale); }
} // namespace UIScaleLimits

/** The editor the host gets: owns the product editor E as its only child, sizes itself by the
    "uiScale" setting (fixed at E's size times the percentage, or freely resizable with a corner at
    the product's aspect ratio for 0 and below) and draws E scaled by a transform; tells the host which
    parameter a control edits. */
template <typename E>
class ResizableEditor : public juce::AudioProcessorEditor, public juce::ChangeListener, public juce::ComponentListener
{
public:
    template <typename Processor>
    explicit ResizableEditor (Processor& processorToEdit) : juce::AudioProcessorEditor (processorToEdit)
    {
        editor = std::make_unique<E> (processorToEdit);
        addAndMakeVisible (*editor);

        baseBounds = {0, 0, editor->getWidth(), editor->getHeight()};
        applyConstrainer();
        scale = 1.0f;
        setSize (UIScaleLimits::scaledLength (baseBounds.getWidth(), scale),
                 UIScaleLimits::scaledLength (baseBounds.getHeight(), scale));

        setScaleFromSettingsFile();
        SettingsFile::getInstance()->addChangeListener (this);
        editor->addComponentListener (this);
        editor->init();
        watchWindow (this);
    }

    ~ResizableEditor() override
    {
        watchWindow (nullptr);
        SettingsFile::getInstance()->removeChangeListener (this);
        editor->removeComponentListener (this);
        editor.reset();
    }

    void parentHierarchyChanged() override { watchWindow (getTopLevelComponent()); }

    void paint (juce::Graphics&) override {}

    void resized() override
    {
        if (editor == nullptr || baseBounds.isEmpty())
            return;

        // A host may force any size, 0 included: the scale stays within the limits, so the
        // transform is never singular and the aspect ratio is kept.
        const float fit = juce::jmin ((float)getWidth() / (float)baseBounds.getWidth(),
                                      (float)getHeight() / (float)baseBounds.getHeight());
        const float s = juce::jlimit (UIScaleLimits::minScale, UIScaleLimits::maxScale, fit);
        editor->setTransform (juce::AffineTransform::scale (s));
    }

    int getControlParameterIndex (juce::Component& component) override
    {
        if (auto* control = dynamic_cast<ComponentWithControlParameter*> (&component))
            if (auto* parameter = control->getControlParameter())
                return parameter->getParameterIndex();
        return -1;
    }

    void changeListenerCallback (juce::ChangeBroadcaster* source) override
    {
        if (source == SettingsFile::getInstanceWithoutCreating())
            setScaleFromSettingsFile();
    }

    void componentMovedOrResized (juce::Component& component, bool, bool wasResized) override
    {
        // JUCE 7.0.5 bridge: a component that changes size repaints before its window's peer takes
        // the new size, so every repaint the resize asks for stops at the window's old edges, and on
        // X11 the area a growing window exposes stays black until something else repaints it (the
        // pointer passing over). Once the window has grown, all of it is asked for, the standalone
        // application's title bar and notice included.
        if (&component == window.get() && wasResized)
        {
            component.repaint();
            // Painted at once: the window shows its new size on the server only with its first
            // picture at that size (bridge/x11), so what it shows meanwhile is the old scale.
            window_painting::paintNow (component);
        }

        if (&component != editor.get() || !wasResized)
            return;

        baseBounds = {0, 0, editor->getWidth(), editor->getHeight()};
        applyConstrainer();
        applyScale();
    }

    void setScaleFromSettingsFile()
    {
        const int percent =
            SettingsFile::getInstance()->getIntValue (SettingsFile::uiScaleKey, SettingsFile::defaultUIScale);

        if (percent > 0)
        {
            setResizable (false, false);
            const auto newScale = UIScaleLimits::scaleForPercent (percent);
            if (newScale > scale)
                prepareToGrow (newScale);
            scale = newScale;
            applyScale();
        }
        else
        {
            setResizable (true, true);
        }
    }

    /** getEditor, getScale and baseBounds: read by the editor tests, the editor benchmarks and
        measures. */
    E& getEditor() const noexcept { return *editor; }
    float getScale() const noexcept { return scale; }

    std::unique_ptr<E> editor;
    juce::Rectangle<int> baseBounds;
    float scale = 1.0f;
    juce::ComponentBoundsConstrainer constrainer;

private:
    void applyConstrainer()
    {
        const int width = baseBounds.getWidth(), height = baseBounds.getHeight();
        constrainer.setFixedAspectRatio (height > 0 ? juce::jmax (0.0, (double)width / (double)height) : 0.0);
        constrainer.setSizeLimits (UIScaleLimits::scaledLength (width, UIScaleLimits::minScale),
                                   UIScaleLimits::scaledLength (height, UIScaleLimits::minScale),
                                   UIScaleLimits::scaledLength (width, UIScaleLimits::maxScale),
                                   UIScaleLimits::scaledLength (height, UIScaleLimits::maxScale));
        setConstrainer (&constrainer);
    }

    /** Listens to the window we are shown in (the top-level component: ours, or a host's or the
        standalone application's around us). */
    void watchWindow (juce::Component* newWindow)
    {
        if (window.get() == newWindow)
            return;
        if (window != nullptr)
            window->removeComponentListener (this);
        window = newWindow;
        if (window != nullptr)
            window->addComponentListener (this);
    }

    juce::WeakReference<juce::Component> window;

    /** Before a shown window grows: whatever the first paint at the new scale would draw for the
        first time (pictures of the other density, text at a new size, the glows) is drawn off screen
        while the window still shows the old scale, so the paint that follows the resize is quick. */
    void prepareToGrow (float newScale)
    {
        auto* peer = getPeer();
        if (peer == nullptr || !isShowing())
            return;

        const auto pixelScale = newScale * juce::Component::getApproximateScaleFactorForComponent (this) *
                                (float)peer->getPlatformScaleFactor();
        window_painting::drawOffScreen (*editor, pixelScale);

        if (window != nullptr)
            window_painting::letTheServerTakeTheLastPicture (*window);
    }

    void applyScale()
    {
        setBounds (getX(), getY(), UIScaleLimits::scaledLength (baseBounds.getWidth(), scale),
                   UIScaleLimits::scaledLength (baseBounds.getHeight(), scale));
    }
};
