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
};

/** The processor's host parameters are the rows, in order: ID, name, version hint, range, default
    and current value, the texts at 0, 0.5 and 1 and those texts typed back, and whether mapping
    expressions may name them. */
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

/** The three parameters every single-module product starts with, then the module's: its bypass, and
    gains from silence to +12 dB with unity at mid-travel. */
inline std::vector<HostParameterRow> withShellRows (std::initializer_list<HostParameterRow> moduleRows)
{
    const auto silence = "-" + juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e"));
    const auto plus12dB = std::pow (10.0f, 0.6f);
    std::vector<HostParameterRow> rows{
        {0, "globalEnable", "Global Enable", 0, 1, 1, "Off", "On", "On", 0},
        {1, "input_gain", "Input Gain", 0, plus12dB, 1, silence, "0.0", "+12", 0},
        {2, "output_gain", "Output Gain", 0, plus12dB, 1, silence, "0.0", "+12", 0},
    };
    rows.insert (rows.end(), moduleRows);
    return rows;
}
} // namespace testing_support
