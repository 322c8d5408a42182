// Opens the node library's views in a window for development: the compressor's curve,
// the waveshaper's transfer function and a level meter fed a swelling sine, each above its node's
// generic parameter editor, so moving a parameter shows what the view makes of it. With
// "--png <folder>" it writes the three views as pictures there instead and exits (the way to look
// at them on a bare X server such as Xvfb, where without a window manager Xlib's default error
// handler ends the program over JUCE's harmless window-property errors).

#include "dsp/Compressor.h"
#include "dsp/VolumeMeter.h"
#include "dsp/Waveshaper.h"
#include "tools/nodeviews/NodeViews.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480; // 10 ms
constexpr int margin = 10;

/** The three nodes, each with its view and its generic editor, and the meter's signal. */
class NodeViewPanel : public juce::Component, private juce::Timer
{
public:
    NodeViewPanel()
    {
        for (auto* node : nodes())
        {
            node->setRateAndBufferSizeDetails (sampleRate, blockSize);
            node->prepareToPlay (sampleRate, blockSize);
            auto& column = columns.emplace_back();
            column.view = kwfx::createNodeView (*node);
            column.editor.reset (node->createEditor());
            addAndMakeVisible (*column.view);
            addAndMakeVisible (*column.editor);
        }

        auto width = margin, height = 0;

        for (auto& column : columns)
        {
            const auto columnWidth = std::max (column.view->getWidth(), column.editor->getWidth());
            column.view->setTopLeftPosition (width, margin);
            column.editor->setTopLeftPosition (width, column.view->getBottom() + margin);
            width += columnWidth + margin;
            height = std::max (height, column.editor->getBottom() + margin);
        }

        setSize (width, height);
        startTimer (blockSize * 1000 / static_cast<int> (sampleRate));
    }

    ~NodeViewPanel() override
    {
        // Views before their nodes: they stop listening in their destructors.
        columns.clear();
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }

    void writePictures (const juce::File& folder)
    {
        const char* names[] = {"compressor", "waveshaper", "meter"};
        folder.createDirectory();
        timerCallback(); // a block of signal for the meter to show

        for (size_t i = 0; i < columns.size(); ++i)
        {
            auto& view = *columns[i].view;
            const auto file = folder.getChildFile (juce::String (names[i]) + ".png");
            file.deleteFile();
            juce::FileOutputStream stream (file);
            juce::PNGImageFormat().writeImageToStream (view.createComponentSnapshot (view.getLocalBounds()), stream);
            std::cout << "Wrote " << file.getFullPathName() << std::endl;
        }
    }

private:
    struct Column
    {
        std::unique_ptr<juce::Component> view;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
    };

    std::vector<kwfx::Processor*> nodes() { return {&compressor, &waveshaper, &meter}; }

    void timerCallback() override
    {
        // A 440 Hz sine whose level swells between -40 and 0 dB every four seconds; right 6 dB lower.
        juce::AudioBuffer<float> buffer (2, blockSize);

        for (int i = 0; i < blockSize; ++i, ++sampleCount)
        {
            const auto t = static_cast<double> (sampleCount) / sampleRate;
            const auto decibels = -20.0 + 20.0 * std::sin (juce::MathConstants<double>::twoPi * t / 4.0);
            const auto x = std::pow (10.0, decibels / 20.0) * std::sin (juce::MathConstants<double>::twoPi * 440.0 * t);
            buffer.setSample (0, i, static_cast<float> (x));
            buffer.setSample (1, i, static_cast<float> (x * 0.5));
        }

        juce::MidiBuffer midi;
        meter.processBlock (buffer, midi);
    }

    kwfx::Compressor compressor{0};
    kwfx::Waveshaper waveshaper;
    kwfx::VolumeMeter meter{kwfx::VolumeMeter::signalLevel, {}};
    std::vector<Column> columns;
    juce::int64 sampleCount = 0;
};

class NodeViewWindow : public juce::DocumentWindow
{
public:
    NodeViewWindow() : DocumentWindow ("Korvo node views", juce::Colours::black, allButtons)
    {
        setContentOwned (new NodeViewPanel(), true);
        centreWithSize (getWidth(), getHeight());
        setVisible (true);
    }

    void closeButtonPressed() override { juce::MessageManager::getInstance()->stopDispatchLoop(); }
};
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    if (argc == 3 && juce::String (argv[1]) == "--png")
    {
        NodeViewPanel panel;
        panel.writePictures (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
        return 0;
    }

    if (argc != 1)
    {
        std::cerr << "usage: " << argv[0] << " [--png <folder>]" << std::endl;
        return 2;
    }

    NodeViewWindow window;
    juce::MessageManager::getInstance()->runDispatchLoop();
    return 0;
}
