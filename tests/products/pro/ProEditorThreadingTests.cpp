// Korvo Pro's editor opened and closed again and again by the host while its audio thread plays and
// automates the global enable, the solo, the enables and the modes: nothing the editor owns may be
// reached after it is gone, and every change that arrived while it was open reaches it through its
// timer. Also built into the thread-sanitizer program.

#include "editor/ResizableEditor.h"
#include "products/pro/ProTestSupport.h"
#include "products/pro/TelvarPluginEditor.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

namespace pro_editor_threading_tests
{

using namespace testing_support;

TEST (ProEditorThreads, FiftyOpensAndClosesWhileTheAudioThreadPlaysAndAutomatesTheModules)
{
    FreshFolders folders;
    auto pro = std::make_unique<TelvarPluginProcessor>();
    pro->init();
    constexpr int blockSize = 256;
    pro->prepareToPlay (48000.0, blockSize);

    std::vector<juce::AudioProcessorParameter*> automated{pro->getGlobalEnable(), pro->paramSolo};
    for (auto* enable : pro->moduleEnables)
        automated.push_back (enable);
    for (int m = 0; m < TelvarPluginProcessor::numModules; ++m)
        automated.push_back (pro->getModeManager (m).modeParameter);

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio (
        [&]
        {
            std::mt19937 random (7);
            std::uniform_int_distribution<size_t> which (0, automated.size() - 1);
            std::uniform_real_distribution<float> value (0.0f, 1.0f);
            juce::AudioBuffer<float> buffer (4, blockSize);
            juce::MidiBuffer midi;
            while (!stop.load())
            {
                automated[which (random)]->setValueNotifyingHost (value (random));
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (channel, i, 0.25f * value (random));
                pro->processBlock (buffer, midi);
                ++blocks;
            }
        });

    for (int cycle = 0; cycle < 50; ++cycle)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (pro->createEditorIfNeeded());
        auto* host = dynamic_cast<ResizableEditor<TelvarPluginEditor>*> (editor.get());
        ASSERT_NE (host, nullptr);

        // Let some blocks and their changes arrive while the editor is open, then deliver them.
        const int target = blocks.load() + 4;
        ASSERT_TRUE (pumpUntil ([&] { return blocks.load() >= target; })) << "the audio thread stalled";
        host->getEditor().timerCallback();
        auto& e = host->getEditor();
        for (int m = 0; m < TelvarPluginProcessor::numModules; ++m)
            EXPECT_EQ (e.moduleBypassOverlay[(size_t)m].isVisible() || e.isModuleActive (m), true);

        // As the plug-in wrappers close a window: the processor is told before the editor goes.
        pro->editorBeingDeleted (editor.get());
        editor.reset();
        EXPECT_EQ (pro->getActiveEditor(), nullptr);
    }

    stop.store (true);
    audio.join();
    drainMessages();
    pro.reset();
    drainMessages();
    GraphicsResource::setSource ({});
}

} // namespace pro_editor_threading_tests
