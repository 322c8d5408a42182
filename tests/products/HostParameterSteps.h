#pragma once

// What the products' tests do through a host parameter: the texts it shows and reads back from what a
// user types, as tables, and a mode choice made again.

#include "products/ProductTestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace testing_support
{
/** What a host shows for a parameter at a plain value; `why` says what a wrong text would break. */
struct ShownText
{
    const char* id;
    float plain;
    const char* text;
    const char* why = "";
};

/** A text a user types into a parameter's field, the plain value it sets, and the text shown for that
    value (nullptr: not checked). */
struct TypedText
{
    const char* id;
    const char* typed;
    float plain;
    const char* shown = nullptr;
};

inline void expectShownTexts (DulpAudioProcessor& processor, std::initializer_list<ShownText> rows)
{
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.id) + " at " + juce::String (row.plain) + ": " + row.why);
        auto* parameter = processor.getParameterState()->getParameter (row.id);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getText (parameter->convertTo0to1 (row.plain), 100), juce::String (row.text));
    }
}

inline void expectTypedTexts (DulpAudioProcessor& processor, std::initializer_list<TypedText> rows)
{
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.id) + " typed " + row.typed);
        auto* parameter = processor.getParameterState()->getParameter (row.id);
        ASSERT_NE (parameter, nullptr);
        const auto normalised = parameter->getValueForText (row.typed);
        EXPECT_NEAR (parameter->convertFrom0to1 (normalised), row.plain, 1.0e-6f);
        if (row.shown != nullptr)
            EXPECT_EQ (parameter->getText (normalised, 100), juce::String (row.shown));
    }
}

/** Choosing the current mode again reloads it: a setting of the mode's document, moved by hand,
    comes back. */
inline void expectChoosingTheModeAgainRestores (DulpAudioProcessor& processor, const char* modeID,
                                                juce::AudioProcessorParameter& modeSetting)
{
    const auto fromTheMode = modeSetting.getValue();
    modeSetting.setValueNotifyingHost (fromTheMode > 0.5f ? 0.1f : 0.9f);
    setPlain (processor, modeID, plainValueOf (processor, modeID));
    EXPECT_EQ (modeSetting.getValue(), fromTheMode);
}
} // namespace testing_support
