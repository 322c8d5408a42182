#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>

/** The text forms and ranges every float parameter of the system uses: converters between a
    parameter's real value and what hosts and users see, and the gain and frequency factories.

    Value-to-text converters take the real (not normalised) value and JUCE's maximum length, which
    they ignore. Text-to-value converters read the number at the start of the text with
    readLeadingNumber and return the real value. */
namespace kwfx
{
/** The infinity sign the decibel texts write for silence and accept back. Inline, so that it is
    initialised before any static in a file that includes this header. */
inline const juce::String c_infinitySymbol{juce::CharPointer_UTF8 ("\xe2\x88\x9e")};

/** The skew that puts a tenth of a range at mid-travel (0.5^(1/skew) = 0.1, so skew = log10 2): the
    times and rates that span decades use it. */
inline constexpr float tenthAtMidTravelSkew = 0.30103f;

/** The skew that puts a fifth of a range at mid-travel (0.5^(1/skew) = 0.2): 100 ms of 0 to 500 ms. */
inline constexpr float fifthAtMidTravelSkew = 0.43067655f;

namespace detail
{
juce::String percentText (float value, int decimals);
juce::String percentTextWithSign (float value);
juce::String decimalText (float value, int decimals);
juce::String decimalTextWithSign (float value, int decimals);
juce::String decibelText (float gain);
juce::String compactDecibelText (float gain);
} // namespace detail

/** value x 100 with N decimals (N = 0 rounds halves to even), no sign added and no "%". */
template <int N> juce::String percentToString (float value, int /*maximumLength*/)
{
    static_assert (N == 0 || N == 1);
    return detail::percentText (value, N);
}

/** value x 100 as an integer; magnitudes under 1 show 0; "+" in front of positive values. */
template <int N> juce::String percentToStringWithSign (float value, int /*maximumLength*/)
{
    static_assert (N == 0);
    return detail::percentTextWithSign (value);
}

/** The value with exactly N decimals, fixed notation. */
template <int N> juce::String decimalToString (float value, int /*maximumLength*/)
{
    static_assert (N >= 1 && N <= 5);
    return detail::decimalText (value, N);
}

/** As decimalToString, with values that would show as zero shown without a sign and "+" in
    front of positive ones. */
template <int N> juce::String decimalToStringWithSign (float value, int /*maximumLength*/)
{
    static_assert (N >= 1 && N <= 3);
    return detail::decimalTextWithSign (value, N);
}

/** Decibel text of a linear gain: N = 2 gives two decimals ("+6.02"), N = -2 the compact form of
    at most three characters after the sign ("+6.0", "-60", "+20"). Silence shows "-∞". */
template <int N> juce::String linearGainToDecibelString (float gain, int /*maximumLength*/)
{
    static_assert (N == 2 || N == -2);
    return N == 2 ? detail::decibelText (gain) : detail::compactDecibelText (gain);
}

/** Hertz rounded to an integer below 1000 ("440"), kilohertz with one decimal from there ("2.5k"). */
juce::String frequencyToString (float frequency, int maximumLength);

/** A number at the start of a value text, and the index of the character after it. */
struct LeadingNumber
{
    double value;
    int end;
};

/** The one reading of a number in a value text, whoever wrote it: a user in a field, a host, a
    state, a preset or a background preset. Space may lead; then an optional sign and digits with at
    most one decimal point or comma ("5,5" is 5.5), at least one digit, and an exponent when "e" is
    followed by digits; or "inf" or "∞", infinite. A text that does not begin so holds no number
    ("", "abc", ".", "-", "e5", "nan"). The digits are read by juce::CharacterFunctions::readDoubleValue,
    so a number written with a point reads bit for bit as the library reads it. */
std::optional<LeadingNumber> readLeadingNumber (const juce::String& text);

/** The normalised value a text gives a parameter, or nothing when the text is no value and must
    leave the parameter as it is. For a number parameter (float or integer) that is a text without a
    number, unless it is the parameter's own text for the value it reads ("Random"); its number is
    read as readLeadingNumber reads it, a decimal comma included, and the rest of the text is the
    parameter's to read. A switch or choice reads its own names. */
std::optional<float> normalisedValueForText (const juce::RangedAudioParameter& parameter, const juce::String& text);

/** "50", "50%" and "50 %" all give 0.5. A text without a number reads as 0 (a host's question can only
    be answered with a number; normalisedValueForText leaves such a text out). */
float stringToPercent (const juce::String& text);

/** "-inf" and "-∞" (any case, surrounding space allowed) and numbers at or below -100 give 0;
    otherwise 10^(dB / 20). A text without a number reads as 0 dB. */
float decibelStringToLinearGain (const juce::String& text);

/** Hertz; times 1000 when the text holds a "k" or "K" anywhere ("2.5k" gives 2500). A text without
    a number reads as 0. */
float stringToFrequency (const juce::String& text);

/** The range functions of logarithmic parameters (single precision, as JUCE calls them). */
float mapFrom01ToLogarithmic (float rangeStart, float rangeEnd, float proportion);

/** Values at or below zero (and not-a-number) map to the range start: a typed "0" or "-5k" must
    not reach a logarithmic parameter as a non-finite position. */
float mapFromLogarithmicTo01 (float rangeStart, float rangeEnd, float value);

/** A range from start to end with the two functions above, bit for bit. */
juce::NormalisableRange<float> logarithmicRange (float start, float end);

/** Label "dB", decibel text with two decimals, decibel parsing. */
juce::AudioParameterFloatAttributes getGainParameterAttributes();

/** Label "Hz", frequency text and parsing. */
juce::AudioParameterFloatAttributes getFrequencyParameterAttributes();

using ValueToTextFunction = std::function<juce::String (float value, int maximumLength)>;

/** The range a gain parameter uses: linear with unity at mid-travel when it straddles unity,
    otherwise logarithmic from max(10^-5, minimum) to maximum. */
juce::NormalisableRange<float> makeGainRange (float minimum, float maximum);

/** A linear-gain parameter shown in decibels; its range follows makeGainRange. */
std::unique_ptr<juce::AudioParameterFloat> newGainParameter (const juce::ParameterID& parameterID,
                                                             const juce::String& name, float minimum, float maximum,
                                                             float defaultValue,
                                                             const juce::AudioParameterFloatAttributes& attributes);

/** As above with getGainParameterAttributes() but its own value-to-text function. */
std::unique_ptr<juce::AudioParameterFloat> newGainParameter (const juce::ParameterID& parameterID,
                                                             const juce::String& name, float minimum, float maximum,
                                                             float defaultValue, ValueToTextFunction textFunction);

/** A frequency parameter with a logarithmic range; the minimum must be above 0. */
std::unique_ptr<juce::AudioParameterFloat>
newFrequencyParameter (const juce::ParameterID& parameterID, const juce::String& name, float minimum, float maximum,
                       float defaultValue, const juce::AudioParameterFloatAttributes& attributes);
} // namespace kwfx
