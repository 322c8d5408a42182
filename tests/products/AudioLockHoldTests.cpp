// What another thread does while it holds a product's audio lock: the audio thread waits that long
// for it, so a holder only copies or swaps what it prepared outside. Counted while the message
// thread restores host states, loads presets, switches modes and sets every parameter, as a host and
// the editor do while audio plays: no heap operation and no posted message under the lock.

#include "products/EveryProduct.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace audio_lock_hold_tests
{

using namespace testing_support;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;

/** An instance of the product with every parameter but Global Enable at that normalised value. */
std::unique_ptr<DulpAudioProcessor> makeAt (const ProductMaker& product, float normalised)
{
    auto processor = product.make();
    processor->init();
    for (auto* parameter : processor->getParameters())
        if (parameter != processor->getGlobalEnable())
            parameter->setValueNotifyingHost (normalised);
    drainMessages();
    return processor;
}

bool isModeParameter (juce::AudioProcessorParameter& parameter)
{
    const auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (&parameter);
    return withID != nullptr && withID->getParameterID().endsWith ("Mode");
}

/** What the message thread does to a running instance; every message it posts is delivered within. */
struct Activity
{
    const char* name;
    std::function<void (DulpAudioProcessor& running, const ProductMaker& product)> run;
};

const std::vector<Activity>& activities()
{
    static const std::vector<Activity> rows{
        {"restores a host state saved at other settings",
         [] (DulpAudioProcessor& running, const ProductMaker& product)
         {
             juce::MemoryBlock state;
             makeAt (product, 0.7f)->getStateInformation (state);
             running.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
         }},
        {"loads a preset saved at other settings",
         [] (DulpAudioProcessor& running, const ProductMaker& product)
         {
             const auto preset = makeAt (product, 0.3f)->getStateXml (DulpAudioProcessor::presetFile);
             running.setStateXml (*preset, DulpAudioProcessor::presetFile);
         }},
        {"switches every mode through its choices",
         [] (DulpAudioProcessor& running, const ProductMaker&)
         {
             for (auto* parameter : running.getParameters())
                 if (isModeParameter (*parameter))
                     for (const auto value : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, parameter->getDefaultValue()})
                     {
                         parameter->setValueNotifyingHost (value);
                         drainMessages();
                     }
         }},
        {"moves every other parameter away and back",
         [] (DulpAudioProcessor& running, const ProductMaker&)
         {
             for (auto* parameter : running.getParameters())
                 if (!isModeParameter (*parameter))
                     for (const auto value : {0.0f, 0.6f, 1.0f, parameter->getDefaultValue()})
                     {
                         parameter->setValueNotifyingHost (value);
                         drainMessages();
                     }
         }},
    };
    return rows;
}
} // namespace

TEST (AudioLockHold, MessageThreadOnlyCopiesOrSwapsUnderTheAudioLock)
{
    for (const auto& product : everyProduct())
        for (const auto& activity : activities())
        {
            auto running = product.make();
            running->init();
            running->prepareToPlay (sampleRate, blockSize);
            ASSERT_TRUE (pumpUntil ([&] { return running->areStateChangeFadesEnabled(); }));
            drainMessages();

            // Deferred work comes back through messages and the timer: it counts as well.
            const ScopedLockHoldAllocationCounter underLock (running->getAudioLock());
            activity.run (*running, product);
            drainMessages();
            // The re-wirings queued behind a fade-out, run as the timer runs them once it has ended.
            running->processStateChangeQueue();
            running->deliverAudioThreadSignals();
            drainMessages();

            EXPECT_EQ (underLock.count(), 0u) << product.name << " " << activity.name;
        }
}

} // namespace audio_lock_hold_tests
