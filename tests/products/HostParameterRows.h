#pragma once

#include "framework/DulpAudioProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace testing_support
{
/** One host parameter as its product's description gives it. */
struct HostParameterRow
{
    int index;
    const char* id;
    const char* name;
    float minimum, maximum, defaultValue;      // plain values
    juce::String textAt0, textAtHalf, textAt1; // at normalised 0, 0.5 and 1
    int mappablePosition;                      // 0: not mappable
    const char* label;                         // the unit a host shows beside the value
};

/** The processor's host parameters are the rows, in order: ID, name, version hint, range, default
    and current value, the label, the texts at 0, 0.5 and 1 and those texts typed back, and whether
    mapping expressions may name them. */
inline void expectHostParameters (DulpAudioProcessor& processor, const std::vector<HostParameterRow>& rows)
{
    ASSERT_EQ (processor.getParameters().size(), static_cast<int> (rows.size()));

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        auto& parameter = *dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[row.index]);
        const auto& range = parameter.getNormalisableRange();

        EXPECT_EQ (parameter.getParameterIndex(), row.index);
        EXPECT_EQ (parameter.getParameterID(), row.id);
        EXPECT_EQ (parameter.getName (100), row.name);
        EXPECT_EQ (parameter.getVersionHint(), 1);
        EXPECT_NEAR (range.start, row.minimum, 1.0e-5f);
        EXPECT_NEAR (range.end, row.maximum, 1.0e-5f);

        // A fresh instance sits at its default (within single precision of the range's top).
        const auto tolerance = 1.0e-6f * std::max (1.0f, row.maximum);
        EXPECT_NEAR (range.convertFrom0to1 (parameter.getDefaultValue()), row.defaultValue, tolerance);
        EXPECT_NEAR (range.convertFrom0to1 (static_cast<juce::AudioProcessorParameter&> (parameter).getValue()),
                     row.defaultValue, tolerance);

        EXPECT_EQ (parameter.getLabel(), row.label);
        EXPECT_EQ (parameter.getText (0.0f, 100), row.textAt0);
        EXPECT_EQ (parameter.getText (0.5f, 100), row.textAtHalf);
        EXPECT_EQ (parameter.getText (1.0f, 100), row.textAt1);

        // What a host shows, typed back in, shows the same.
        for (const auto& text : {row.textAt0, row.textAtHalf, row.textAt1})
            EXPECT_EQ (parameter.getText (parameter.getValueForText (text), 100), text) << "typed back: " << text;

        EXPECT_EQ (processor.getMappableParameter (row.id), row.mappablePosition > 0 ? &parameter : nullptr)
            << "mappable";
    }
}

template <size_t numRows>
void expectHostParameters (DulpAudioProcessor& processor, const HostParameterRow (&rows)[numRows])
{
    expectHostParameters (processor, std::vector<HostParameterRow> (std::begin (rows), std::end (rows)));
}

/** Parts of a host parameter table, one after the other. */
inline std::vector<HostParameterRow> joined (std::initializer_list<std::vector<HostParameterRow>> parts)
{
    std::vector<HostParameterRow> rows;
    for (const auto& part : parts)
        rows.insert (rows.end(), part.begin(), part.end());
    return rows;
}

/** The three parameters every product starts with: its global bypass, and gains from silence to
    +12 dB with unity at mid-travel. */
inline std::vector<HostParameterRow> shellRows()
{
    const auto silence = "-" + juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e"));
    const auto plus12dB = std::pow (10.0f, 0.6f);
    return {
        {0, "globalEnable", "Global Enable", 0, 1, 1, "Off", "On", "On", 0, ""},
        {1, "input_gain", "Input Gain", 0, plus12dB, 1, silence, "0.0", "+12", 0, "dB"},
        {2, "output_gain", "Output Gain", 0, plus12dB, 1, silence, "0.0", "+12", 0, "dB"},
    };
}

/** A module's rows, written from index 0 and mapping position 1, where a product holds them: from
    its host index on, after the mapping positions of the modules before it. */
inline std::vector<HostParameterRow> placed (int firstIndex, int mappableBefore, std::vector<HostParameterRow> rows)
{
    for (auto& row : rows)
    {
        row.index += firstIndex;
        if (row.mappablePosition > 0)
            row.mappablePosition += mappableBefore;
    }
    return rows;
}

// Each module's controls, as every product holding the module shows them to a host. Percent texts
// are value x 100, signed ones with "+" (Mod's Depth and Analog without); frequencies on a
// logarithmic range sit at the geometric mean at mid-travel: sqrt(20 x 20000) = 632 Hz,
// sqrt(30 x 3000) = 300 Hz and sqrt(300 x 15000) = 2121 Hz.

inline std::vector<HostParameterRow> saturateModuleRows()
{
    return {
        {0, "paramSaturation", "Saturation", 0, 1, 0, "0", "50", "100", 1, "%"},
        {1, "paramSaturationCharacter", "Saturation Character", -1, 1, 0, "-100", "0", "+100", 2, "%"},
    };
}

/** Comp Color is logarithmic from 0.5 to 2, so its mid-travel is the geometric mean sqrt(0.5 x 2) = 1,
    its default, shown as percent. */
inline std::vector<HostParameterRow> compressorRows()
{
    return {
        {0, "paramComp", "Comp", 0, 1, 0, "0", "50", "100", 1, "%"},
        {1, "paramCompColor", "Comp Color", 0.5f, 2, 1, "50", "100", "200", 2, "%"},
        {2, "paramSidechainAmount", "Sidechain Amount", 0, 1, 0, "0", "50", "100", 3, "%"},
    };
}

inline std::vector<HostParameterRow> transientRows()
{
    return {
        {0, "paramTransient", "Transient", -1, 1, 0, "-100", "0", "+100", 1, "%"},
        {1, "paramTransientShape", "Transient Shape", -1, 1, 0, "-100", "0", "+100", 2, "%"},
    };
}

/** A choice of four at mid-travel lies on a tie (1.5), which JUCE rounds to the even index 2. */
inline std::vector<HostParameterRow> toneModuleRows()
{
    return {
        {0, "paramToneBandGain_Sub", "Tone Sub", -1, 1, 0, "-100", "0", "+100", 1, "%"},
        {1, "paramToneBandFreq_Sub", "Tone Sub Freq", -1, 1, 0, "-100", "0", "+100", 2, "%"},
        {2, "paramToneBandGain_Low", "Tone Low", -1, 1, 0, "-100", "0", "+100", 3, "%"},
        {3, "paramToneBandFreq_Low", "Tone Low Freq", -1, 1, 0, "-100", "0", "+100", 4, "%"},
        {4, "paramToneBandGain_Mid", "Tone Mid", -1, 1, 0, "-100", "0", "+100", 5, "%"},
        {5, "paramToneBandFreq_Mid", "Tone Mid Freq", -1, 1, 0, "-100", "0", "+100", 6, "%"},
        {6, "paramToneBandGain_HiMid", "Tone HiMid", -1, 1, 0, "-100", "0", "+100", 7, "%"},
        {7, "paramToneBandFreq_HiMid", "Tone HiMid Freq", -1, 1, 0, "-100", "0", "+100", 8, "%"},
        {8, "paramToneBandGain_High", "Tone High", -1, 1, 0, "-100", "0", "+100", 9, "%"},
        {9, "paramToneBandFreq_High", "Tone High Freq", -1, 1, 0, "-100", "0", "+100", 10, "%"},
        {10, "paramToneLPF", "LPF Freq", 20, 20000, 20000, "20", "632", "20.0k", 0, "Hz"},
        {11, "paramToneHPF", "HPF Freq", 20, 20000, 20, "20", "632", "20.0k", 0, "Hz"},
        {12, "paramToneLPFSlope", "LPF Slope", 0, 3, 1, "6", "24", "48", 0, "dB/oct"},
        {13, "paramToneHPFSlope", "HPF Slope", 0, 3, 1, "6", "24", "48", 0, "dB/oct"},
        {14, "paramExciterGain", "Air Amount", 0, 1, 0, "0", "50", "100", 11, "%"},
    };
}

inline std::vector<HostParameterRow> modModuleRows()
{
    return {
        {0, "paramMod", "Mod", 0, 1, 0, "0", "50", "100", 1, "%"},
        {1, "paramDepth", "Depth", -1, 1, 0, "-100", "0", "100", 2, "%"},
        {2, "paramDrift", "Drift", 0, 1, 0, "0", "50", "100", 3, "%"},
        {3, "paramAnalog", "Analog", -1, 1, 0, "-100", "0", "100", 4, "%"},
    };
}

inline std::vector<HostParameterRow> maxModuleRows()
{
    return {
        {0, "paramMulti", "Multi", 0, 1, 0, "0", "50", "100", 1, "%"},
        {1, "paramMax", "Max", 0, 1, 0, "0", "50", "100", 2, "%"},
        {2, "paramLowAmount", "Low Amount", 0, 1, 1, "0", "50", "100", 3, "%"},
        {3, "paramMidAmount", "Mid Amount", 0, 1, 1, "0", "50", "100", 4, "%"},
        {4, "paramHighAmount", "High Amount", 0, 1, 1, "0", "50", "100", 5, "%"},
        {5, "paramLowCrossover", "Low Crossover", 30, 3000, 88.3f, "30.0", "300", "3.0k", 0, "Hz"},
        {6, "paramHighCrossover", "High Crossover", 300, 15000, 2500, "300", "2.12k", "15.0k", 0, "Hz"},
        {7, "paramMaxCharacter", "Maximize Character", 0, 2, 0, "Off", "Soft", "Hard", 0, ""},
    };
}
} // namespace testing_support
