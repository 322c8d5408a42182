#pragma once

#include "framework/DulpAudioProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>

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
template <size_t numRows>
void expectHostParameters (DulpAudioProcessor& processor, const HostParameterRow (&rows)[numRows])
{
    ASSERT_EQ (processor.getParameters().size(), static_cast<int> (numRows));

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
} // namespace testing_support
