// Hosts automate a module's mode, enable and solo and the EQ bands on their own threads, often
// every block. There the panels and the EQ curve only raise a flag: no allocation, no message, no
// component touched. The message thread keeps ticking and painting meanwhile, and after the
// host's last change one tick brings every view up to date. Runs under the thread sanitizer too.

#include "editor/ModulePanelFixture.h"
#include "editor/ToneAreaFixture.h"

#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace panel_threading_tests
{

using namespace testing_support;

namespace
{
constexpr int changesPerParameter = 10000;

/** Runs the host's loop on a thread of its own, counting its heap use, while the message thread
    runs its own loop until the host is done. */
std::size_t automateWhileTicking (const std::function<void (int)>& hostChange, const std::function<void()>& tick)
{
    std::atomic<bool> done{false};
    std::size_t allocations = 1;

    std::thread host (
        [&]
        {
            ScopedAllocationCounter counter;

            for (int i = 0; i < changesPerParameter; ++i)
                hostChange (i);

            allocations = counter.count();
            done = true;
        });

    while (!done.load())
        tick();

    host.join();
    return allocations;
}

/** Sets a parameter as a host does and tells the view, as the parameter tells its listeners. The
    processor's own listeners are left out: what they do is not the views' to answer for. */
void hostSets (juce::AudioProcessorParameter& parameter, float value, juce::AudioProcessorParameter::Listener& view)
{
    parameter.setValue (value);
    view.parameterValueChanged (parameter.getParameterIndex(), value);
}
} // namespace

TEST (PanelThreading, modeEnableAndSoloMovedByAHostThreadAllocateNothingThereAndThePanelFollowsInOneTick)
{
    ModulePanels panels;
    auto& pro = *panels.pro;
    auto& panel = panels.panel (3);
    auto& enable = *pro.moduleEnables[3];
    auto& mode = *pro.getModeManager (3).modeParameter;
    auto& solo = *pro.paramSolo;

    // Ends on mode 9999 % 3 = 0, the module off, and Tone (9999 % 6 = 3) soloed.
    const auto allocations = automateWhileTicking (
        [&] (int i)
        {
            hostSets (mode, mode.convertTo0to1 (static_cast<float> (i % 3)), panel);
            hostSets (enable, static_cast<float> ((i + 1) % 2), panel);
            hostSets (solo, solo.convertTo0to1 (static_cast<float> (i % 6)), panel);
        },
        [&] { panels.ticker->tick(); });
    EXPECT_EQ (allocations, 0u);

    panels.ticker->tick();
    ASSERT_TRUE (ModulePanels::finishAnimations());
    ASSERT_EQ (mode.getIndex(), 0);
    EXPECT_FALSE (panel.isModuleActive());
    EXPECT_EQ (panel.bypassButton->sprites[0].y, 3);
    EXPECT_FALSE (panel.glow.isVisible());
    EXPECT_EQ (panel.modeSelectors[0]->sprites[0].y, 4) << "the newest mode, selected in an inactive module";
    EXPECT_EQ (panel.modeIcons[pro.getModeManager (3).modes[0].iconIndex]->getAlpha(), 1.0f);
}

TEST (PanelThreading, bandParametersMovedByAHostThreadAllocateNothingThereAndTheHandlesFollowInOneTick)
{
    ToneArea area;
    auto& tone = area.pro->toneModule;
    juce::Image target (juce::Image::ARGB, 258, 80, true);

    const auto allocations = automateWhileTicking (
        [&] (int i)
        {
            for (int band = 0; band < EQCurveView::numBands; ++band)
                for (auto* parameter : {tone.paramToneBandGain[band], tone.paramToneBandFreq[band]})
                    hostSets (*parameter, static_cast<float> ((i + band) % 101) / 100.0f, *area.curve);
        },
        [&]
        {
            area.tick();
            juce::Graphics g (target);
            area.curve->paint (g); // reads the values while the host writes them
        });
    EXPECT_EQ (allocations, 0u);

    area.tick();
    area.curve->updateHandles();
    // Band 2's last gain: (9999 + 2) % 101 / 100 of the range, so its handle sits that far up the
    // 72 px between the insets.
    const auto lastGain = static_cast<float> ((changesPerParameter - 1 + 2) % 101) / 100.0f;
    EXPECT_NEAR (area.curve->handlePositions[2].y, 4.0f + (1.0f - lastGain) * 72.0f, 1.0e-3f);
}

} // namespace panel_threading_tests
