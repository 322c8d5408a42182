/*
 * Converts parameter values to the text hosts and users see and back, and builds the logarithmic
 * and gain ranges the parameters use. Every number reader goes through readLeadingNumber, which
 * scans an optional sign, an infinity word or digits with one separator and an optional exponent,
 * then hands just that span to JUCE's double reader. The value-to-text helpers format through
 * fixedText, so a result that rounds to zero never shows a minus sign, and both decibel forms
 * share displayedDecibels. The range helpers work out the logarithms of a range's ends once and
 * capture them in the conversion lambdas of a NormalisableRange.
 */
#include "dsp/ParameterText.h"

#include "dsp/Decibels.h"
#include "dsp/Rounding.h"

#include <cmath>
#include <limits>

namespace kwfx
{
namespace
{
// A logarithmic range cannot begin at 0, since log(0) is minus infinity; 10^-5 is -100 dB.
constexpr float lowestLogGain = 1.0e-5f; // the silence floor as a gain: where a range from 0 begins

/** A fixed-point text that rounds to zero never carries a minus sign. */
juce::String fixedText (double value, int decimals)
{
    auto text = juce::String (value, decimals);

    // With no nonzero digit the text stands for zero: -0.001 at two decimals gives "-0.00", which
    // becomes "0.00".
    if (text.startsWithChar ('-') && !text.containsAnyOf ("123456789"))
        return text.substring (1);

    return text;
}

/** The number at the start of the text in single precision, 0 when it holds none. */
float leadingNumberOrZero (const juce::String& text)
{
    const auto number = readLeadingNumber (text);
    // Without a number this gives 0, so "abc" reads as 0 %, 0 dB or 0 Hz.
    return number.has_value() ? static_cast<float> (number->value) : 0.0f;
}

bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

juce::juce_wchar lowerCase (juce::juce_wchar c) noexcept { return juce::CharacterFunctions::toLowerCase (c); }

/** Float and integer parameters read numbers; switches and choices read names. */
bool readsNumbers (const juce::RangedAudioParameter& parameter)
{
    // Only these two concrete JUCE types count; a bool, a choice or any other RangedAudioParameter
    // reads the whole text itself.
    return dynamic_cast<const juce::AudioParameterFloat*> (&parameter) != nullptr ||
           dynamic_cast<const juce::AudioParameterInt*> (&parameter) != nullptr;
}

/** Longer than any text a parameter of ours writes: the length a host allows is not ours to cut. */
constexpr int wholeTextLength = 1024;

/** Steps shared by both decibel forms: silence is handled by the caller, anything not above 0
    counts as the floor, and values within a hundredth of a decibel of 0 become exactly 0. */
float displayedDecibels (float gain)
{
    auto decibels = gainToDecibels (gain);

    // This is |dB| under 0.01: a gain of 1.0005 is about 0.0043 dB and becomes 0, so it shows
    // "0.00" rather than "+0.00".
    if (std::abs (decibels * 100.0f) < 1.0f)
        decibels = 0.0f;

    return decibels;
}

// Minus and the infinity sign, which readLeadingNumber reads back as minus infinity.
juce::String silenceText() { return "-" + c_infinitySymbol; }
} // namespace

std::optional<LeadingNumber> readLeadingNumber (const juce::String& text)
{
    constexpr auto infinity = std::numeric_limits<double>::infinity();
    constexpr juce::juce_wchar infinitySign = 0x221e;

    auto position = text.getCharPointer();
    int index = 0;
    // The pointer and the index move together, so index counts every character consumed and
    // becomes the returned end.
    const auto advance = [&position, &index] (int count)
    {
        position += count;
        index += count;
    };

    // Leading space is skipped but still counted, so end indexes into the text as given.
    while (juce::CharacterFunctions::isWhitespace (*position))
        advance (1);

    // The span handed to the double reader starts here, sign included but space left out.
    const auto start = position;
    const auto negative = *position == '-';
    if (negative || *position == '+')
        advance (1);

    // Checked before the digits, so "-∞" gives minus infinity with end just past the sign.
    if (*position == infinitySign)
    {
        advance (1);
        return LeadingNumber{negative ? -infinity : infinity, index};
    }

    // A case-insensitive prefix match: "Infinity" reads as infinite with end after "Inf".
    if (lowerCase (*position) == 'i' && lowerCase (position[1]) == 'n' && lowerCase (position[2]) == 'f')
    {
        advance (3);
        return LeadingNumber{negative ? -infinity : infinity, index};
    }

    int digits = 0;
    bool separator = false, comma = false;
    // A second point or comma stops the scan: "1.2.3" reads as 1.2 with end 3.
    for (;; advance (1))
    {
        const auto c = *position;
        if (isDigit (c))
            ++digits;
        else if ((c == '.' || c == ',') && !separator)
        {
            separator = true;
            comma = c == ',';
        }
        else
            break;
    }

    // A sign or a separator alone ("-", ".") holds no number, and neither does "e5".
    if (digits == 0)
        return std::nullopt;

    // The exponent is taken only when a digit follows "e" and its optional sign; "5e+" reads as 5
    // with end at the "e".
    if (*position == 'e' || *position == 'E')
    {
        const auto signs = position[1] == '+' || position[1] == '-' ? 1 : 0;
        if (isDigit (position[1 + signs]))
            for (advance (1 + signs); isDigit (*position);)
                advance (1);
    }

    // The comma becomes a point because readDoubleValue reads only points: "5,5" reads as 5.5.
    auto number = juce::String (start, position);
    if (comma)
        number = number.replaceCharacter (',', '.');

    auto reading = number.getCharPointer();
    // The value comes from the library's reader, while end comes from the scan above.
    return LeadingNumber{juce::CharacterFunctions::readDoubleValue (reading), index};
}

std::optional<float> normalisedValueForText (const juce::RangedAudioParameter& parameter, const juce::String& text)
{
    auto readable = text;

    if (readsNumbers (parameter))
    {
        // Only the number's own characters change: "5,5 dB" becomes "5.5 dB", and the unit is left
        // for getValueForText.
        if (const auto number = readLeadingNumber (text))
        {
            // The parameter's own reading may not know a decimal comma; the rest is its to read.
            readable = text.substring (0, number->end).replaceCharacter (',', '.') + text.substring (number->end);
        }
        else
        {
            const auto trimmed = text.trim();
            // A text without a number counts only when it survives a round trip, reading to a
            // value whose own text is that same text (e.g. "Random"); anything else, or an empty
            // text, leaves the parameter unchanged.
            const auto ownText = parameter.getText (parameter.getValueForText (trimmed), wholeTextLength);
            if (trimmed.isEmpty() || !ownText.equalsIgnoreCase (trimmed))
                return std::nullopt;
            readable = trimmed;
        }
    }

    // Switches and choices come straight here with the whole text.
    const auto normalised = parameter.getValueForText (readable);
    if (!std::isfinite (normalised))
        return std::nullopt;

    return normalised;
}

namespace detail
{
juce::String percentText (float value, int decimals)
{
    const auto percent = value * 100.0f;

    // Zero decimals rounds halves to even: 0.125 gives 12.5 and shows "12".
    if (decimals == 0)
        return juce::String (roundHalfEven (percent));

    return fixedText (percent, decimals);
}

juce::String percentTextWithSign (float value)
{
    auto percent = value * 100.0f;

    // Under 1 % is zeroed so that no sign shows: 0.004 gives "0".
    if (std::abs (percent) < 1.0f)
        percent = 0.0f;

    return (percent > 0.0f ? "+" : "") + juce::String (roundHalfEven (percent));
}

juce::String decimalText (float value, int decimals) { return fixedText (value, decimals); }

juce::String decimalTextWithSign (float value, int decimals)
{
    // In double precision on purpose: 0.01f lies just below 0.01 and so shows as 0.00.
    if (std::abs (static_cast<double> (value)) * std::pow (10.0, decimals) < 1.0)
        value = 0.0f;

    // 0.004 with two decimals gives 0.4 < 1, so zero, and shows "0.00" without "+".
    return (value > 0.0f ? "+" : "") + fixedText (value, decimals);
}

juce::String decibelText (float gain)
{
    // Only an exact zero is silence; a tiny positive gain shows as its decibels.
    if (gain == 0.0f)
        return silenceText();

    const auto decibels = displayedDecibels (gain);
    // "+" appears only above zero, so a gain within 0.01 dB of unity shows "0.00".
    return (decibels > 0.0f ? "+" : "") + fixedText (decibels, 2);
}

juce::String compactDecibelText (float gain)
{
    if (gain == 0.0f)
        return silenceText();

    const auto decibels = displayedDecibels (gain);
    auto magnitude = juce::String (std::abs (decibels), 2);

    // Truncated, not rounded, to three characters: 9.96 dB shows 9.9.
    if (magnitude.containsChar ('.') && magnitude.length() > 3)
        magnitude = magnitude.substring (0, 3);

    // A cut that ends on the point drops it: -12.34 dB gives "12." and then "-12"; 100 dB gives
    // "100.00", cut to "100".
    if (magnitude.endsWithChar ('.'))
        magnitude = magnitude.dropLastCharacters (1);

    if (decibels < 0.0f)
        return "-" + magnitude;

    if (decibels > 0.0f)
        return "+" + magnitude;

    return magnitude;
}
} // namespace detail

juce::String frequencyToString (float frequency, int)
{
    // Rounding comes first, so 999.5 Hz rounds to 1000 and shows "1.0k".
    const auto hertz = roundHalfEven (frequency);

    // The division is single precision on purpose: 1050 Hz shows 1.0k.
    if (hertz > 999)
        return juce::String (static_cast<float> (hertz) / 1000.0f, 1) + "k";

    return juce::String (hertz);
}

// "50%" reads 50 and gives 0.5.
float stringToPercent (const juce::String& text) { return leadingNumberOrZero (text) / 100.0f; }

float decibelStringToLinearGain (const juce::String& text)
{
    // "-inf" and "-∞" read as minus infinity, below the floor.
    return decibelsToGain (leadingNumberOrZero (text));
}

float stringToFrequency (const juce::String& text)
{
    const auto number = leadingNumberOrZero (text);
    // A "k" anywhere multiplies, after the number or in "kHz": "2.5k" gives 2500.
    return text.containsAnyOf ("kK") ? number * 1000.0f : number;
}

namespace
{
float fromLogarithmicEnds (float logStart, float logEnd, float proportion)
{
    // Linear in the logarithm: a proportion of 0.5 on 20 to 20000 gives sqrt(20 × 20000), about
    // 632.5.
    return std::exp (logStart + proportion * (logEnd - logStart));
}

float toLogarithmicEnds (float logStart, float logEnd, float value)
{
    // Written as !(value > 0) so that NaN also maps to 0, the range start.
    if (!(value > 0.0f))
        return 0.0f;

    return (std::log (value) - logStart) / (logEnd - logStart);
}
} // namespace

float mapFrom01ToLogarithmic (float rangeStart, float rangeEnd, float proportion)
{
    return fromLogarithmicEnds (std::log (rangeStart), std::log (rangeEnd), proportion);
}

float mapFromLogarithmicTo01 (float rangeStart, float rangeEnd, float value)
{
    return toLogarithmicEnds (std::log (rangeStart), std::log (rangeEnd), value);
}

juce::NormalisableRange<float> logarithmicRange (float start, float end)
{
    // The ends' logarithms, worked out once: a document's frequencies convert in the block it is
    // told, and these two are most of a conversion's cost. Ends other than these (a range moved
    // since) are worked out as before.
    struct Ends
    {
        float start, end, logStart, logEnd;

        // An exact comparison: the stored logarithm is used only when JUCE passes the very end the
        // range was built with.
        float logOf (float rangeStart) const { return rangeStart == start ? logStart : std::log (rangeStart); }
        float logOfEnd (float rangeEnd) const { return rangeEnd == end ? logEnd : std::log (rangeEnd); }
    };

    const Ends ends{start, end, std::log (start), std::log (end)};

    // Both lambdas capture ends by value, so each range carries its own copy of the logarithms.
    return {start, end,
            [ends] (float rangeStart, float rangeEnd, float proportion)
            { return fromLogarithmicEnds (ends.logOf (rangeStart), ends.logOfEnd (rangeEnd), proportion); },
            [ends] (float rangeStart, float rangeEnd, float value)
            { return toLogarithmicEnds (ends.logOf (rangeStart), ends.logOfEnd (rangeEnd), value); }};
}

juce::AudioParameterFloatAttributes getGainParameterAttributes()
{
    return juce::AudioParameterFloatAttributes()
        .withLabel ("dB")
        .withStringFromValueFunction (linearGainToDecibelString<2>)
        .withValueFromStringFunction (decibelStringToLinearGain);
}

juce::AudioParameterFloatAttributes getFrequencyParameterAttributes()
{
    return juce::AudioParameterFloatAttributes()
        .withLabel ("Hz")
        .withStringFromValueFunction (frequencyToString)
        .withValueFromStringFunction (stringToFrequency);
}

juce::NormalisableRange<float> makeGainRange (float minimum, float maximum)
{
    if (minimum < 1.0f && maximum > 1.0f)
    {
        // With JUCE's skew law, normalised = proportion^skew, this puts unity at mid-travel.
        const auto unityProportion = (1.0 - minimum) / (static_cast<double> (maximum) - minimum);
        // With p the unity proportion, skew = -ln 2 / ln p gives p^skew = 0.5; for 0 to 4, p =
        // 0.25, skew = 0.5 and 0.25^0.5 = 0.5.
        const auto skew = -std::log (2.0) / std::log (unityProportion);
        return {minimum, maximum, 0.0f, static_cast<float> (skew), false};
    }

    // Here a minimum of 0 is raised to the floor: a range of 0 to 1 becomes 10^-5 to 1,
    // logarithmic.
    return logarithmicRange (std::max (lowestLogGain, minimum), maximum);
}

std::unique_ptr<juce::AudioParameterFloat> newGainParameter (const juce::ParameterID& parameterID,
                                                             const juce::String& name, float minimum, float maximum,
                                                             float defaultValue,
                                                             const juce::AudioParameterFloatAttributes& attributes)
{
    return std::make_unique<juce::AudioParameterFloat> (parameterID, name, makeGainRange (minimum, maximum),
                                                        defaultValue, attributes);
}

std::unique_ptr<juce::AudioParameterFloat> newGainParameter (const juce::ParameterID& parameterID,
                                                             const juce::String& name, float minimum, float maximum,
                                                             float defaultValue, ValueToTextFunction textFunction)
{
    // Only the value-to-text function differs; the label and the decibel parsing stay.
    return newGainParameter (parameterID, name, minimum, maximum, defaultValue,
                             getGainParameterAttributes().withStringFromValueFunction (std::move (textFunction)));
}

std::unique_ptr<juce::AudioParameterFloat> newFrequencyParameter (const juce::ParameterID& parameterID,
                                                                  const juce::String& name, float minimum,
                                                                  float maximum, float defaultValue,
                                                                  const juce::AudioParameterFloatAttributes& attributes)
{
    // A minimum at or below 0 would make the logarithm of the start non-finite.
    jassert (minimum > 0.0f);
    return std::make_unique<juce::AudioParameterFloat> (parameterID, name, logarithmicRange (minimum, maximum),
                                                        defaultValue, attributes);
}
} // namespace kwfx
