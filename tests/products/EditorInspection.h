#pragma once

// What a product editor's tests read from the outside: the children a layout placed, a snapshot's
// red meter pixels, the audio thread's work while the editor is open, the tooltips, pop-ups,
// bypassed looks and trims every product shares.

#include "editor/EditorTestSupport.h"
#include "products/HostWrapperMoves.h"
#include "ui/SpriteButton.h"
#include "ui/SpriteComponents.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace testing_support
{
inline int alphaByte (const juce::Component& component) { return juce::roundToInt (component.getAlpha() * 255.0f); }

template <typename T> bool isA (juce::Component& component) { return dynamic_cast<T*> (&component) != nullptr; }

/** The picture a sprite-drawn component names, empty for the others. */
inline juce::String imageOf (juce::Component& component)
{
    if (auto* image = dynamic_cast<ImageComponent*> (&component))
        return image->imageResourceName;
    if (auto* button = dynamic_cast<SpriteButton*> (&component))
        return button->imageResourceName;
    if (auto* sprite = dynamic_cast<SpriteComponentBase*> (&component))
        return sprite->imageResourceName;
    return {};
}

/** An editor whose children are recorded as its layout left them, before its later set-up moved
    any: the editor's own and the credit screen's. */
template <typename E> struct LayoutRecorder : public E
{
    using E::E;

    struct Placed
    {
        juce::Component* component;
        juce::String name;
        juce::Rectangle<int> bounds;
        bool visible;
    };

    void initUI_gen() override
    {
        E::initUI_gen();
        for (auto* parent : {static_cast<juce::Component*> (this), static_cast<juce::Component*> (&this->creditScreen)})
            for (auto* child : parent->getChildren())
                placed[parent].push_back ({child, child->getName(), child->getBounds(), child->isVisible()});
    }

    std::map<juce::Component*, std::vector<Placed>> placed;
};

enum LayoutParent
{
    editorItself,
    creditScreen
};

/** A component as a layout places it: its name, class, picture, bounds and parent. */
struct ComponentRow
{
    const char* name;
    bool (*hasClass) (juce::Component&);
    const char* className;
    const char* image; // "" for none
    int x, y, w, h;
    LayoutParent parent;
};

/** Checks that each parent's children, back to front, are that parent's rows in order, with their
    names, classes, pictures and bounds, all visible, and that the credit screen holds nothing
    else. Returns how many of the editor's own children the rows account for; what lies in front
    of them (bubbles, tooltips, pop-ups) other checks cover. */
template <typename E, size_t N> size_t expectComponentRows (LayoutRecorder<E>& editor, const ComponentRow (&rows)[N])
{
    using Placed = typename LayoutRecorder<E>::Placed;
    std::map<LayoutParent, std::vector<Placed>> placed{{editorItself, editor.placed[&editor]},
                                                       {creditScreen, editor.placed[&editor.creditScreen]}};
    std::map<LayoutParent, size_t> next{{editorItself, 0}, {creditScreen, 0}};

    for (const auto& row : rows)
    {
        auto& children = placed[row.parent];
        auto& index = next[row.parent];
        if (index >= children.size())
        {
            ADD_FAILURE() << row.name << ": missing";
            return next[editorItself];
        }
        const auto& child = children[index++];
        auto& component = *child.component;

        EXPECT_EQ (child.name, juce::String (row.name)) << "stacking position " << index - 1;
        EXPECT_TRUE (row.hasClass (component)) << row.name << " is a " << row.className;
        EXPECT_EQ (imageOf (component), row.image) << row.name;
        EXPECT_EQ (child.bounds, juce::Rectangle<int> (row.x, row.y, row.w, row.h)) << row.name;
        EXPECT_TRUE (child.visible) << row.name;
    }

    EXPECT_EQ (next[creditScreen], placed[creditScreen].size()) << "the credit screen holds nothing else";
    return next[editorItself];
}

/** The pixels of a snapshot taken at a scale that are the meters' pure red, inside a component. */
inline int redPixelsInside (const juce::Image& snapshot, const juce::Component& component, float scale)
{
    const auto area = (component.getBounds().toFloat() * scale).getSmallestIntegerContainer();
    int red = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            red += snapshot.getPixelAt (x, y).getARGB() == 0xffff0000 ? 1 : 0;
    return red;
}
} // namespace testing_support

// What the host's audio thread does to a product while its editor is open or being opened and closed.

#include "dsp/AsyncCalls.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"

#include <atomic>
#include <functional>
#include <thread>

namespace testing_support
{
/** Plays noise at a quarter of full scale through a processor, one stereo block a call. */
struct NoisePlayer
{
    NoisePlayer (juce::AudioProcessor& processorToPlay, int blockSize, juce::int64 seed)
        : processor (processorToPlay), buffer (2, blockSize), random (seed)
    {
    }

    void play()
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int s = 0; s < buffer.getNumSamples(); ++s)
                buffer.setSample (ch, s, 0.25f * (random.nextFloat() * 2.0f - 1.0f));
        processor.processBlock (buffer, midi);
    }

    juce::AudioProcessor& processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    juce::Random random;
};

/** The heap operations and posted messages of the audio thread while the host sets every parameter
    to each of `values` in turn as the VST3 wrapper does, a block after each, once 50 blocks have
    played. Fails the test if it hangs. */
struct AutomationCost
{
    std::size_t heapOperations = 1, posted = 1;
};

inline AutomationCost automateEveryParameterAsTheHostDoes (juce::AudioProcessor& processor, int blockSize,
                                                           const std::vector<float>& values = {0.25f, 0.75f, 0.4f})
{
    AutomationCost cost;
    EXPECT_TRUE (runWithWatchdog (
        [&]
        {
            NoisePlayer player (processor, blockSize, 3);
            for (int block = 0; block < 50; ++block)
                player.play();

            const auto postsAtStart = kwfx::postedMessagesOnThisThread();
            ScopedAllocationCounter counter;

            for (const float value : values)
                for (auto* parameter : processor.getParameters())
                {
                    setAsVst3Does (*parameter, value);
                    player.play();
                }

            cost.heapOperations = counter.count();
            cost.posted = kwfx::postedMessagesOnThisThread() - postsAtStart;
        }))
        << "the automation hung";
    return cost;
}

/** Opens and closes a scene's editor `rounds` times while another thread plays the processor:
    whileOpen runs with each new editor open, before its first tick. Fails the test if a round
    hangs. */
template <typename Scene>
void openAndCloseWhileAudioRuns (Scene& scene, const std::function<void()>& whileOpen, int rounds = 4)
{
    std::atomic<bool> stop{false};
    std::thread audio (
        [&]
        {
            NoisePlayer player (*scene.processor, Scene::blockSize, 5);
            while (!stop)
            {
                player.play();
                std::this_thread::yield();
            }
        });

    for (int round = 0; round < rounds; ++round)
    {
        const ScopedWatchdog watchdog ("opening and closing the editor while audio runs");
        scene.open();
        whileOpen();
        scene.tick();
        drainMessages();
        scene.host.reset();
        drainMessages();
    }
    stop = true;
    audio.join();
}
} // namespace testing_support

// A product editor's tooltips, pop-ups and bypassed looks, checked the same way for every product.

#include "editor/DulpAudioProcessorEditor.h"
#include "ui/PopUpModal.h"

namespace testing_support
{
/** One tooltip an editor places: its picture, where it sits, and the components it shows for. */
struct TooltipRow
{
    const char* image;
    int x, y, w, h;
    std::vector<juce::Component*> shownFor;
};

/** Checks that the editor's tooltips are the rows, in order, each the editor's child and hidden
    until the pointer rests on what it explains. */
inline void expectTooltipRows (DulpAudioProcessorEditor& editor, const std::vector<TooltipRow>& rows)
{
    ASSERT_EQ (editor.tooltips.size(), (int)rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        auto& tooltip = *editor.tooltips[(int)i];
        EXPECT_EQ (tooltip.imageResourceName, row.image) << "tooltip " << i;
        EXPECT_EQ (tooltip.getBounds(), juce::Rectangle<int> (row.x, row.y, row.w, row.h)) << row.image;
        EXPECT_EQ (tooltip.getParentComponent(), &editor) << row.image;
        EXPECT_FALSE (tooltip.isVisible()) << row.image;

        std::vector<juce::Component*> associated;
        for (const auto& component : tooltip.associatedComponents)
            associated.push_back (component.getComponent());
        EXPECT_EQ (associated, row.shownFor) << row.image;
    }
}

/** One pop-up an editor places: its name and its content panel's bounds. */
struct PopUpRow
{
    const char* name;
    PopUpModal* popUp;
    juce::Rectangle<int> panel;
};

/** Checks that each pop-up is the editor's hidden child covering all of it, its panel in place. */
template <size_t N> void expectPopUpRows (juce::Component& editor, const PopUpRow (&rows)[N])
{
    for (const auto& row : rows)
    {
        EXPECT_EQ (row.popUp->getName(), row.name);
        EXPECT_EQ (row.popUp->getParentComponent(), &editor) << row.name;
        EXPECT_EQ (row.popUp->getBounds(), editor.getLocalBounds()) << row.name;
        EXPECT_EQ (row.popUp->contentPanel.getBounds(), row.panel) << row.name;
        EXPECT_FALSE (row.popUp->isVisible()) << row.name;
    }
}

/** Opens a scene's editor after each way the global enable can come to be on or off (opened on or
    bypassed, then switched by the host) and hands the editor, whether it is now bypassed, and the
    history to a check of its looks. A non-empty beforeHistory sets each fresh scene up first. */
template <typename Scene, typename Check>
void forEachGlobalEnableHistory (Check&& check, const std::function<void (Scene&)>& beforeHistory = {})
{
    struct History
    {
        bool bypassedWhenOpened;
        std::vector<bool> thenEnabled; // global enable values set one after another
        const char* why;
    };
    const History histories[] = {
        {false, {}, "opened while on"},
        {false, {false}, "turned off while open"},
        {false, {false, true}, "turned off and on again"},
        {true, {}, "opened while bypassed shows the bypassed looks at once"},
        {true, {true}, "opened while bypassed, then turned on"},
    };

    for (const auto& history : histories)
    {
        Scene scene (history.bypassedWhenOpened);
        if (beforeHistory)
            beforeHistory (scene);
        bool bypassed = history.bypassedWhenOpened;
        for (const auto on : history.thenEnabled)
        {
            Scene::set (*scene.processor->getGlobalEnable(), on ? 1.0f : 0.0f);
            bypassed = !on;
        }
        check (scene.editor(), bypassed, std::string (history.why));
    }
}
} // namespace testing_support

// The input and output trims that every single-module editor shares.

namespace testing_support
{
/** Checks a knob drawn from a sheet of idle, hovered, pressed and greyed columns: while bypassed it
    is disabled and shows the greyed column in every mouse state; otherwise its column follows the
    mouse. */
template <typename Knob> void expectFourColumnKnobLooks (Knob& knob, bool bypassed, const std::string& why)
{
    const auto name = knob.getName().toStdString();
    EXPECT_EQ (knob.isEnabled(), !bypassed) << name << ": " << why;
    EXPECT_EQ (knob.normalState, bypassed ? 3 : 0) << name << ": " << why;
    EXPECT_EQ (knob.overState, bypassed ? 3 : 1) << name << ": " << why;
    EXPECT_EQ (knob.downState, bypassed ? 3 : 2) << name << ": " << why;
    EXPECT_EQ (knob.spriteColumn, bypassed ? 3 : 0) << name << ": " << why;
}

/** Checks the trims' looks (four columns) and the fields': while bypassed the fields are disabled
    and dimmed. */
template <typename E> void expectTrimLooks (E& editor, bool bypassed, const std::string& why)
{
    for (auto* knob : {&editor.inputKnob, &editor.outputKnob})
        expectFourColumnKnobLooks (*knob, bypassed, why);
    for (auto* field : {&editor.inputGainEditor, &editor.outputGainEditor})
    {
        EXPECT_EQ (field->isEnabled(), !bypassed) << field->getName() << ": " << why;
        EXPECT_FLOAT_EQ (field->getAlpha(), bypassed ? 0.4f : 0.6f) << field->getName() << ": " << why;
    }
}
} // namespace testing_support
