/*
 * Tests the text side of parameters: gains written as decibels, fractions as percentages, decimals
 * and frequencies, the parsers that read these texts back, the leading-number reader under the
 * parsers, the factories that attach these converters to JUCE parameters, the gain and logarithmic
 * range mappings, and half-to-even rounding. Almost every test is a table of Case rows holding an
 * input, the expected result and a reason, looped over with the reason streamed into the failure
 * message, so a failing row names the rule it guards. Expected gains come from decibelsToGain,
 * which uses std::pow directly rather than the functions under test.
 */
#include "dsp/ParameterText.h"
#include "dsp/Rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace parameter_text_tests
{

namespace
{
// The text a decibel formatter is expected to write for silence, and one of the spellings the
// parsers must accept; it is built from the library's own symbol, so the expectations follow that
// symbol.
const juce::String minusInfinity = "-" + kwfx::c_infinitySymbol;

// Computes 10^(dB/20) in double and rounds once to float: -6 dB gives 0.501187 and +12 dB gives
// 3.981072, the numbers pinned again in DecibelParsing.
float decibelsToGain (double decibels) { return static_cast<float> (std::pow (10.0, decibels / 20.0)); }

// Each gain is formatted twice, with two decimals (template argument 2) and in the compact form
// (argument -2). A null expectation in a row stands for minusInfinity, and in these rows only a
// gain of exactly 0 has one; a negative gain and NaN are expected at the -100 floor instead.
TEST (ParameterText, DecibelTextsInBothForms)
{
    struct Case
    {
        float gain;
        const char* twoDecimals;
        const char* compact;
        const char* why;
    };

    // The rows near zero check sign handling: 10^(0.005/20) and 10^(-0.005/20) lie within a
    // hundredth of a decibel of unity, so both must print 0.00 with no sign. Gains of 1e-6 and
    // 1e-5 are -120 and -100 dB, and both show the -100 floor; 9.96 dB shows +9.9 in compact form
    // because that form truncates.
    const Case cases[] = {
        {0.0f, nullptr, nullptr, "silence shows minus infinity"},
        {1.0f, "0.00", "0.0", "unity carries no sign"},
        {2.0f, "+6.02", "+6.0", "boost carries a plus"},
        {0.5f, "-6.02", "-6.0", "cut carries its minus"},
        {10.0f, "+20.00", "+20", "compact form drops a trailing point"},
        {0.001f, "-60.00", "-60", "three characters at most"},
        {1.0e-6f, "-100.00", "-100", "floored at -100 dB"},
        {1.0e-5f, "-100.00", "-100", "the lowest gain of a logarithmic range"},
        {decibelsToGain (0.005), "0.00", "0.0", "within a hundredth of a decibel counts as 0"},
        {decibelsToGain (-0.005), "0.00", "0.0", "zero never shows as -0.00"},
        {decibelsToGain (9.96), "+9.96", "+9.9", "compact form truncates instead of rounding"},
        {-1.0f, "-100.00", "-100", "a negative gain reads as the floor"},
        {std::numeric_limits<float>::quiet_NaN(), "-100.00", "-100", "not a number reads as the floor"},
    };

    for (const auto& c : cases)
    {
        // A null text in the table means the minus-infinity text, so both forms are compared
        // against it.
        const juce::String expectedTwo = c.twoDecimals != nullptr ? juce::String (c.twoDecimals) : minusInfinity;
        const juce::String expectedCompact = c.compact != nullptr ? juce::String (c.compact) : minusInfinity;
        EXPECT_EQ (kwfx::linearGainToDecibelString<2> (c.gain, 8), expectedTwo) << c.why;
        EXPECT_EQ (kwfx::linearGainToDecibelString<-2> (c.gain, 8), expectedCompact) << c.why;
    }
}

// Parsing runs the other way: anything at or below -100 dB, including any spelling of minus
// infinity, must give exactly 0, while text without a number, or nan, must fall back to unity gain
// and never to silence or a non-finite gain.
TEST (ParameterText, DecibelParsing)
{
    struct Case
    {
        juce::String text;
        float expectedGain;
        const char* why;
    };

    const Case cases[] = {
        {"-INF", 0.0f, "minus infinity in capitals"},
        {"-Inf dB", 0.0f, "minus infinity with a unit"},
        {minusInfinity, 0.0f, "the infinity sign the texts write"},
        {"  -inf  ", 0.0f, "surrounding space is ignored"},
        {"-100", 0.0f, "the floor itself is silence"},
        {"-120 dB", 0.0f, "below the floor is silence"},
        {"-99.5", decibelsToGain (-99.5), "just above the floor is a gain"},
        {"-6", decibelsToGain (-6.0), "-6 dB"},
        {"+12", decibelsToGain (12.0), "a leading plus is allowed"},
        {" 3 dB", decibelsToGain (3.0), "leading space and a unit"},
        {"abc", 1.0f, "no number reads as 0 dB"},
        {"", 1.0f, "empty text reads as 0 dB"},
        {"nan", 1.0f, "not-a-number text never becomes a gain"},
    };

    // The tolerance is 1e-6 absolute for gains up to 1 and 1e-6 relative above, so the +12 dB gain
    // of about 3.98 may be off by about 4e-6.
    for (const auto& c : cases)
        EXPECT_NEAR (kwfx::decibelStringToLinearGain (c.text), c.expectedGain,
                     1.0e-6f * std::max (1.0f, c.expectedGain))
            << c.why << " (" << c.text << ")";

    // Fixed literals catch an error that decibelsToGain and the parser might share, which
    // comparing the two in the table could not see.
    EXPECT_NEAR (kwfx::decibelStringToLinearGain ("-6"), 0.501187f, 1.0e-6f);
    EXPECT_NEAR (kwfx::decibelStringToLinearGain ("+12"), 3.981072f, 1.0e-6f);

    // The lowest gain of a logarithmic range shows -100.00, which reads back as silence.
    EXPECT_EQ (kwfx::decibelStringToLinearGain (kwfx::linearGainToDecibelString<2> (1.0e-5f, 8)), 0.0f);
}

// Every converter here has the signature juce::String (float, int), so one table can mix percent
// and decimal formatters; each is called with 4 as its second argument.
TEST (ParameterText, PercentAndDecimalTexts)
{
    using Converter = juce::String (*) (float, int);

    struct Case
    {
        Converter converter;
        float value;
        const char* expected;
        const char* why;
    };

    // Percent rows scale by 100 before rounding: 0.125 and 0.375 are exact in float, so 12.5 and
    // 37.5 are true halves and go to the even 12 and 38. The signed variants show zero without a
    // sign while the value is below the last shown digit, so 0.004 (0.4 %) and -0.009 (-0.9 %)
    // both read 0.
    const Case cases[] = {
        {kwfx::percentToString<0>, 0.5f, "50", "no percent sign appended"},
        {kwfx::percentToString<0>, 0.125f, "12", "an exact half rounds to the even neighbour"},
        {kwfx::percentToString<0>, 0.375f, "38", "an exact half rounds to the even neighbour"},
        {kwfx::percentToString<0>, -0.25f, "-25", "bipolar values keep their minus"},
        {kwfx::percentToString<1>, 0.1234f, "12.3", "one decimal"},
        {kwfx::percentToString<1>, 1.0f, "100.0", "full scale"},
        {kwfx::percentToString<1>, -0.0001f, "0.0", "zero never shows a minus"},
        {kwfx::percentToStringWithSign<0>, 0.004f, "0", "under one percent is zero, unsigned"},
        {kwfx::percentToStringWithSign<0>, 0.5f, "+50", "positive values carry a plus"},
        {kwfx::percentToStringWithSign<0>, -0.25f, "-25", "negative values carry a minus"},
        {kwfx::percentToStringWithSign<0>, -0.009f, "0", "small negative values are zero, unsigned"},
        {kwfx::decimalToString<1>, 1.23456f, "1.2", "one decimal"},
        {kwfx::decimalToString<2>, -2.5f, "-2.50", "trailing zeros are kept"},
        {kwfx::decimalToString<3>, 1.23456f, "1.235", "three decimals"},
        {kwfx::decimalToString<4>, 0.5f, "0.5000", "four decimals"},
        {kwfx::decimalToString<5>, 1.23456f, "1.23456", "five decimals"},
        {kwfx::decimalToString<1>, 1234567.0f, "1234567.0", "fixed notation, never an exponent"},
        {kwfx::decimalToString<2>, -0.001f, "0.00", "zero never shows a minus"},
        {kwfx::decimalToStringWithSign<2>, 0.004f, "0.00", "below a hundredth is zero, unsigned"},
        {kwfx::decimalToStringWithSign<2>, 0.011f, "+0.01", "positive values carry a plus"},
        {kwfx::decimalToStringWithSign<2>, 0.01f, "0.00", "0.01f lies just below a hundredth"},
        {kwfx::decimalToStringWithSign<2>, -0.004f, "0.00", "small negative values are zero, unsigned"},
        {kwfx::decimalToStringWithSign<2>, -0.02f, "-0.02", "negative values keep their minus"},
        {kwfx::decimalToStringWithSign<1>, 0.06f, "0.0", "the zero test uses the unrounded value"},
        {kwfx::decimalToStringWithSign<1>, 1.5f, "+1.5", "one decimal with sign"},
        {kwfx::decimalToStringWithSign<3>, 0.002f, "+0.002", "three decimals with sign"},
    };

    // The sign rows turn on the float value, not its decimal spelling: 0.01f is about
    // 0.0099999998, under a hundredth, so it shows 0.00, and 0.06 lies under the tenth that one
    // decimal shows, so it is expected as 0.0 although rounding it alone would give 0.1.
    for (const auto& c : cases)
        EXPECT_EQ (c.converter (c.value, 4), juce::String (c.expected)) << c.why << " (" << c.value << ")";
}

// Below 1000 Hz the text is whole hertz rounded half to even (998.5 gives 998); from 1000 Hz on it
// is kilohertz with one decimal and a k. 999.5 rounds to the even 1000 and so already takes the k
// form, while 1050 Hz becomes 1.05 kHz in float, about 1.0499999, which shows 1.0k.
TEST (ParameterText, FrequencyTexts)
{
    struct Case
    {
        float hertz;
        const char* expected;
        const char* why;
    };

    const Case cases[] = {
        {20.0f, "20", "plain hertz have no unit"},
        {999.4f, "999", "rounded to whole hertz"},
        {998.5f, "998", "an exact half rounds to the even neighbour"},
        {999.5f, "1.0k", "an exact half rounds up to 1000 when that is even"},
        {999.6f, "1.0k", "the k form starts at 1000 Hz"},
        {1050.0f, "1.0k", "1.05 in single precision lies below 1.05"},
        {2500.0f, "2.5k", "one decimal of kilohertz"},
        {20000.0f, "20.0k", "the top of the audio band"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (kwfx::frequencyToString (c.hertz, 8), juce::String (c.expected)) << c.why;
}

// Both parsers fit a pointer from const juce::String& to float, so one table covers them. Any k in
// the text multiplies by 1000, the percent parser divides by 100 with or without a trailing sign,
// and text without a number reads as 0; the percent parser also turns NaN text into 0.
TEST (ParameterText, FrequencyAndPercentParsing)
{
    struct Case
    {
        float (*parse) (const juce::String&);
        const char* text;
        float expected;
        const char* why;
    };

    const Case cases[] = {
        {kwfx::stringToFrequency, "2.5k", 2500.0f, "kilohertz"},
        {kwfx::stringToFrequency, "2.5 K", 2500.0f, "a capital K after a space"},
        {kwfx::stringToFrequency, "88.3", 88.3f, "plain hertz"},
        {kwfx::stringToFrequency, " 440 Hz", 440.0f, "leading space and a unit"},
        {kwfx::stringToFrequency, "1 kHz", 1000.0f, "a k anywhere multiplies"},
        {kwfx::stringToFrequency, "abc", 0.0f, "no number reads as 0"},
        {kwfx::stringToPercent, "50", 0.5f, "a bare number"},
        {kwfx::stringToPercent, "50%", 0.5f, "with the sign"},
        {kwfx::stringToPercent, "50 %", 0.5f, "with a space and the sign"},
        {kwfx::stringToPercent, "-25", -0.25f, "bipolar"},
        {kwfx::stringToPercent, "none", 0.0f, "no number reads as 0"},
        {kwfx::stringToPercent, "NaN", 0.0f, "not-a-number text reads as 0"},
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (c.parse (c.text), c.expected) << c.why << " (" << c.text << ")";
}

TEST (ParameterText, AValueTextHoldsANumberAtItsStartOrNone)
{
    constexpr auto infinity = std::numeric_limits<double>::infinity();
    constexpr int none = -1;

    struct Case
    {
        juce::String text;
        double value;
        int end; // none: the text holds no number
        const char* why;
    };

    // A sign must touch its digits, at most one decimal point or comma is taken, and an exponent
    // counts only with digits after it, so "5e" and "5e+" stop at end 1. Apart from the infinity
    // words and sign, letters never start a number, which is why nan and k5 give none.
    const Case cases[] = {
        {"5", 5.0, 1, "a bare number"},
        {"  -6.5 dB", -6.5, 6, "leading space and a sign; the unit is left"},
        {"5,5", 5.5, 3, "a decimal comma is a point"},
        {"+8,8 dB", 8.8, 4, "a signed decimal comma"},
        {"+.5", 0.5, 3, "no digit before the point"},
        {"5.", 5.0, 2, "no digit after the point"},
        {"1.2.3", 1.2, 3, "one decimal point at most"},
        {"5,5,5", 5.5, 3, "one decimal comma at most"},
        {"2.5e-1x", 0.25, 6, "an exponent"},
        {"1E3", 1000.0, 3, "a capital exponent"},
        {"5e", 5.0, 1, "an e without digits is no exponent"},
        {"5e+", 5.0, 1, "nor with a sign alone"},
        {"inf", infinity, 3, "infinity in letters"},
        {"-Inf dB", -infinity, 4, "minus infinity with a unit"},
        {"-" + kwfx::c_infinitySymbol, -infinity, 2, "the infinity sign the texts write"},
        {"", 0.0, none, "empty"},
        {"   ", 0.0, none, "only space"},
        {"abc", 0.0, none, "letters"},
        {".", 0.0, none, "a point alone"},
        {",", 0.0, none, "a comma alone"},
        {"-", 0.0, none, "a sign alone"},
        {"-.", 0.0, none, "a sign and a point"},
        {"+-5", 0.0, none, "two signs"},
        {"- 5", 0.0, none, "a sign apart from its digits"},
        {"e5", 0.0, none, "an exponent without digits before it"},
        {"nan", 0.0, none, "not a number"},
        {"k5", 0.0, none, "a unit first"},
    };

    for (const auto& c : cases)
    {
        // Attaches the reason and the quoted text to every failure in this loop body, including
        // the value and end checks.
        SCOPED_TRACE (c.why + juce::String (" (\"") + c.text + "\")");
        const auto number = kwfx::readLeadingNumber (c.text);
        ASSERT_EQ (number.has_value(), c.end != none);
        if (number.has_value())
        {
            EXPECT_EQ (number->value, c.value);
            EXPECT_EQ (number->end, c.end);
        }
    }

    // What states and documents hold reads bit for bit as the library reads a number written with a
    // point, however long.
    const juce::String written[] = {"0.050",
                                    "+31.13",
                                    "1.0000000",
                                    "9.99999",
                                    "-50.00",
                                    "0.1",
                                    "3.0e-7",
                                    juce::String::repeatedString ("0", 20000) + "9",
                                    "9." + juce::String::repeatedString ("0", 20000) + "1",
                                    "9e" + juce::String::repeatedString ("0", 20000)};
    // Each written text, including ones with 20000 digits before a 9, inside a fraction or in an
    // exponent, must give exactly the double juce::String::getDoubleValue gives and be read to its
    // last character, so stored values read back unchanged at any length.
    for (const auto& text : written)
    {
        const auto number = kwfx::readLeadingNumber (text);
        ASSERT_TRUE (number.has_value()) << text.substring (0, 20);
        EXPECT_EQ (number->value, text.getDoubleValue()) << text.substring (0, 20);
        EXPECT_EQ (number->end, text.length()) << text.substring (0, 20);
    }
}

// normalisedValueForText is expected to give no value when the text holds no number the parameter
// can use, so an edit such as a cleared field leaves the parameter where it was. A value comes
// back normalised, and the loop converts it to the plain range before comparing.
TEST (ParameterText, ATextWithoutANumberIsNoValueForANumberParameter)
{
    using Attributes = juce::AudioParameterFloatAttributes;
    // Gain from silence to 3.981072 (+12 dB) with unity as default and the compact text, so "5,5"
    // reads as 5.5 dB.
    const auto gain =
        kwfx::newGainParameter ({"gain", 1}, "Gain", 0.0f, 3.981072f, 1.0f, kwfx::linearGainToDecibelString<-2>);
    // The crossover spans only 30 to 300 Hz, so "2,5k" (2500 Hz) is expected to clamp to 300 and
    // "0" to 30.
    const auto frequency = kwfx::newFrequencyParameter ({"crossover", 1}, "Crossover", 30.0f, 300.0f, 163.0f,
                                                        kwfx::getFrequencyParameterAttributes());
    const auto percent = std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"amount", 1}, "Amount", juce::NormalisableRange<float> (0.0f, 1.0f), 1.0f,
        Attributes()
            .withLabel ("%")
            .withStringFromValueFunction (kwfx::percentToString<0>)
            .withValueFromStringFunction (kwfx::stringToPercent));
    // The library's own reading of a float, which knows no decimal comma.
    const auto plain = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{"time", 1}, "Time",
                                                                    juce::NormalisableRange<float> (0.0f, 100.0f),
                                                                    50.0f, Attributes().withLabel ("ms"));
    // An integer with a word for its top, as the oscilloscope's start phase has.
    const auto phase = std::make_unique<juce::AudioParameterInt> (
        juce::ParameterID{"phase", 1}, "Phase", 0, 100, 0,
        juce::AudioParameterIntAttributes()
            .withStringFromValueFunction ([] (int value, int)
                                          { return value > 99 ? juce::String ("Random") : juce::String (value); })
            .withValueFromStringFunction ([] (const juce::String& text)
                                          { return text.equalsIgnoreCase ("Random") ? 100 : text.getIntValue(); }));
    // The choice and bool parameters keep JUCE's own text reading; their rows check that "RMS"
    // still reads as index 1 and "On" as true.
    const auto choice = std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{"detector", 1}, "Detector",
                                                                      juce::StringArray{"Peak", "RMS"}, 0);
    const auto toggle = std::make_unique<juce::AudioParameterBool> (juce::ParameterID{"on", 1}, "On", false);

    // Marks rows where the text must give no value; every range here starts at 0 or above, so -1
    // never collides with a real expectation.
    constexpr float noValue = -1.0f;

    struct Case
    {
        juce::RangedAudioParameter* parameter;
        juce::String text;
        float plain; // noValue: the text must leave the parameter as it is
        const char* why;
    };

    const Case cases[] = {
        {gain.get(), "abc", noValue, "letters are no gain"},
        {gain.get(), "", noValue, "a cleared field is no gain"},
        {gain.get(), " ", noValue, "nor is space"},
        {gain.get(), ".", noValue, "a point is no gain"},
        {gain.get(), "-", noValue, "a minus is no gain"},
        {gain.get(), "e5", noValue, "an exponent alone is no gain"},
        {gain.get(), "dB", noValue, "a unit alone is no gain"},
        {gain.get(), "5,5", decibelsToGain (5.5), "a decimal comma"},
        {gain.get(), "+8.8 dB", decibelsToGain (8.8), "a value as the field shows it"},
        {gain.get(), "-" + kwfx::c_infinitySymbol, 0.0f, "silence as the field shows it"},
        {gain.get(), "-inf", 0.0f, "silence in letters"},
        {frequency.get(), "abc", noValue, "letters are no frequency"},
        {frequency.get(), "k", noValue, "a k alone is no frequency"},
        {frequency.get(), "2,5k", 300.0f, "kilohertz with a decimal comma, clamped to the top"},
        {frequency.get(), "163 Hz", 163.0f, "hertz with the unit"},
        {frequency.get(), "0", 30.0f, "a number clamps to the bottom"},
        {percent.get(), "abc", noValue, "letters are no amount"},
        {percent.get(), "%", noValue, "a percent sign alone is no amount"},
        {percent.get(), "12,5 %", 0.125f, "a percentage with a decimal comma"},
        {plain.get(), "12,5 ms", 12.5f, "the library's reading is given the comma as a point"},
        {plain.get(), "x", noValue, "the library's reading is not asked when there is no number"},
        {phase.get(), "Random", 100.0f, "an integer's own word"},
        {phase.get(), " random ", 100.0f, "in any case, with space around"},
        {phase.get(), "Rand", noValue, "a word the parameter does not write"},
        {phase.get(), "7", 7.0f, "an integer"},
        {choice.get(), "RMS", 1.0f, "a choice reads its names"},
        {toggle.get(), "On", 1.0f, "a switch reads its names"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why + juce::String (" (\"") + c.text + "\")");
        const auto normalised = kwfx::normalisedValueForText (*c.parameter, c.text);
        // Whether a value exists is asserted first, so a missing or unexpected value stops the row
        // before its number is compared; the tolerance is 1e-4, relative above 1.
        ASSERT_EQ (normalised.has_value(), c.plain != noValue);
        if (normalised.has_value())
            EXPECT_NEAR (c.parameter->convertFrom0to1 (*normalised), c.plain, 1.0e-4f * std::max (1.0f, c.plain));
    }
}

// A gain range whose ends straddle unity is linear with a skew that puts unity at mid-travel; a
// range that does not is logarithmic.
TEST (ParameterText, GainRangesPutUnityAtMidTravelOrGoLogarithmic)
{
    const auto ln2 = std::log (2.0);

    // Straddling unity: linear with skew -ln 2 / ln((1 - min) / (max - min)).
    for (const auto maximum : {3.981072f, 15.848932f})
    {
        const auto parameter =
            kwfx::newGainParameter ({"gain", 1}, "Gain", 0.0f, maximum, 1.0f, kwfx::getGainParameterAttributes());
        // From a start of 0 a skewed JUCE range maps proportion p to max x p^(1/skew), so p = 0.5
        // gives 1 when skew = -ln 2 / ln(1/max); for max 3.981072 that is 0.6931 / 1.3816, about
        // 0.5017.
        const auto expectedSkew = -ln2 / std::log (1.0 / maximum);
        EXPECT_NEAR (parameter->range.skew, expectedSkew, 1.0e-6);
        EXPECT_NEAR (parameter->convertFrom0to1 (0.5f), 1.0f, 1.0e-5f) << maximum;
        // The default of 1.0 must therefore sit at a normalised 0.5.
        EXPECT_NEAR (static_cast<juce::AudioProcessorParameter&> (*parameter).getValue(), 0.5f, 1.0e-6f)
            << "default unity sits at mid-travel";
    }

    // Pinned values: +12 dB gives 0.501717 and +24 dB (15.848932) gives 0.250858, half as much
    // because ln(1/max) doubles.
    EXPECT_NEAR (kwfx::makeGainRange (0.0f, 3.981072f).skew, 0.501717f, 1.0e-6f);
    EXPECT_NEAR (kwfx::makeGainRange (0.0f, 15.848932f).skew, 0.250858f, 1.0e-6f);

    struct LogCase
    {
        float minimum, maximum, expectedStart;
        const char* why;
    };

    // A minimum of 0 has no logarithm, so the range from silence to unity is expected to start at
    // 1e-5 (-100 dB), the gain the decibel texts already show as their floor.
    const LogCase logCases[] = {
        {1.0f, 4.0f, 1.0f, "a range from unity upwards"},
        {0.0f, 1.0f, 1.0e-5f, "a range from silence to unity starts at -100 dB"},
        {1.0f, 100000.0f, 1.0f, "reduction meter range"},
    };

    for (const auto& c : logCases)
    {
        const auto range = kwfx::makeGainRange (c.minimum, c.maximum);
        EXPECT_FLOAT_EQ (range.start, c.expectedStart) << c.why;
        EXPECT_FLOAT_EQ (range.end, c.maximum) << c.why;
        // Logarithmic: mid-travel is the geometric mean of the ends.
        EXPECT_NEAR (range.convertFrom0to1 (0.5f), std::sqrt (c.expectedStart * c.maximum), 1.0e-5f * c.maximum)
            << c.why;
        // Both ends must map to exactly the ends of the normalised range.
        EXPECT_NEAR (range.convertTo0to1 (c.expectedStart), 0.0f, 1.0e-6f) << c.why;
        EXPECT_NEAR (range.convertTo0to1 (c.maximum), 1.0f, 1.0e-6f) << c.why;
    }
}

// The default attributes give a dB label and two-decimal text, so unity shows 0.00, a normalised 0
// shows minus infinity and -6 reads back to 10^(-6/20).
TEST (ParameterText, GainParameterTextsAndParsing)
{
    const auto owned =
        kwfx::newGainParameter ({"gain", 1}, "Gain", 0.0f, 15.848932f, 1.0f, kwfx::getGainParameterAttributes());
    juce::RangedAudioParameter* parameter = owned.get();
    EXPECT_EQ (parameter->getLabel(), "dB");
    EXPECT_EQ (parameter->getCurrentValueAsText(), "0.00");
    EXPECT_EQ (parameter->getText (0.0f, 8), minusInfinity);
    EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValueForText ("-6")), decibelsToGain (-6.0), 1.0e-5f);
    EXPECT_EQ (parameter->getValueForText (minusInfinity), 0.0f);

    // The own-text variant keeps the label and decibel parsing.
    const auto ownedCompact = kwfx::newGainParameter ({"inGain", 1}, "Input Gain", 0.0f, 3.981072f, 1.0f,
                                                      kwfx::linearGainToDecibelString<-2>);
    // Passing a formatter instead of attributes still gives the dB label and decibel parsing; only
    // the text changes, so unity shows 0.0 and a gain of 2 shows +6.0.
    juce::RangedAudioParameter* compact = ownedCompact.get();
    EXPECT_EQ (compact->getLabel(), "dB");
    EXPECT_EQ (compact->getCurrentValueAsText(), "0.0");
    EXPECT_EQ (compact->getText (compact->convertTo0to1 (2.0f), 8), "+6.0");
    EXPECT_NEAR (compact->convertFrom0to1 (compact->getValueForText ("+12")), 3.981072f, 1.0e-5f);
}

// From 20 Hz to 20 kHz on a logarithmic axis, mid-travel is sqrt(20 x 20000), about 632.46 Hz, and
// the default 1000 Hz shows as 1.0k.
TEST (ParameterText, FrequencyParameterIsLogarithmicAndRefusesNonPositiveText)
{
    const auto owned = kwfx::newFrequencyParameter ({"cutoff", 1}, "Cutoff", 20.0f, 20000.0f, 1000.0f,
                                                    kwfx::getFrequencyParameterAttributes());
    juce::RangedAudioParameter* parameter = owned.get();
    EXPECT_EQ (parameter->getLabel(), "Hz");
    EXPECT_EQ (parameter->getCurrentValueAsText(), "1.0k");
    EXPECT_NEAR (parameter->convertFrom0to1 (0.5f), std::sqrt (20.0f * 20000.0f), 0.01f);

    // The position of 2500 Hz on the log axis: ln(2500/20) / ln(20000/20) = ln 125 / ln 1000,
    // about 0.699.
    const auto expected2500 =
        static_cast<float> ((std::log (2500.0) - std::log (20.0)) / (std::log (20000.0) - std::log (20.0)));
    EXPECT_NEAR (parameter->getValueForText ("2.5k"), expected2500, 1.0e-5f);

    // Zero, negative and not-a-number texts land on the range minimum, never on a non-finite position.
    for (const auto* text : {"0", "-100", "-5k", "nan", ""})
    {
        // Zero and negative frequencies have no logarithm, so these texts, and ones without a
        // number, must normalise to exactly 0, which maps back to the 20 Hz minimum.
        const auto normalised = parameter->getValueForText (text);
        EXPECT_EQ (normalised, 0.0f) << text;
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (normalised), 20.0f) << text;
    }

    // The opposite extreme: an infinite frequency must clamp to the top of the travel, not become
    // a non-finite position.
    EXPECT_EQ (parameter->getValueForText ("inf"), 1.0f) << "an infinite text lands on the maximum";
}

TEST (ParameterText, LogarithmicMappingRoundTrips)
{
    struct Case
    {
        float start, end, proportion;
    };

    const Case cases[] = {{20.0f, 20000.0f, 0.0f},
                          {20.0f, 20000.0f, 0.25f},
                          {20.0f, 20000.0f, 1.0f},
                          {1.0e-5f, 1.0f, 0.5f},
                          {1.0f, 4.0f, 0.75f}};

    for (const auto& c : cases)
    {
        // Checked against exp(ln start + p (ln end - ln start)) and then inverted; for 1 to 4 at p
        // = 0.75 that is 4^0.75, about 2.83.
        const auto value = kwfx::mapFrom01ToLogarithmic (c.start, c.end, c.proportion);
        const auto expected = std::exp (std::log (c.start) + c.proportion * (std::log (c.end) - std::log (c.start)));
        EXPECT_NEAR (value, expected, 1.0e-5f * expected);
        EXPECT_NEAR (kwfx::mapFromLogarithmicTo01 (c.start, c.end, value), c.proportion, 1.0e-5f);
    }
}
} // namespace

namespace
{
// roundHalfEven maps a double to an int: exact halves go to the even neighbour, NaN gives 0 and
// the infinities clamp to the int limits instead of leaving its range.
TEST (Rounding, HalvesGoToEvenAndNonFiniteValuesStayInRange)
{
    struct Case
    {
        double value;
        int expected;
        const char* why;
    };

    const Case cases[] = {
        {2.5, 2, "half to the even neighbour below"},
        {3.5, 4, "half to the even neighbour above"},
        {-2.5, -2, "negative halves go to even too"},
        {2.4999, 2, "below a half rounds down"},
        {-0.6, -1, "ordinary negative rounding"},
        {std::numeric_limits<double>::quiet_NaN(), 0, "not a number gives 0"},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<int>::max(), "infinity clamps to the top"},
        {-std::numeric_limits<double>::infinity(), std::numeric_limits<int>::min(),
         "minus infinity clamps to the bottom"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (kwfx::roundHalfEven (c.value), c.expected) << c.why;
}
} // namespace

} // namespace parameter_text_tests
