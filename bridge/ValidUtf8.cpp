#include "bridge/ValidUtf8.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace
{
/** The length of the well-formed UTF-8 sequence at `p`, or minus the length of the longest start of
    one there (at least one byte): the part the Unicode standard replaces by one U+FFFD. */
int sequenceLength (const unsigned char* p, const unsigned char* end) noexcept
{
    const auto lead = *p;
    if (lead < 0x80)
        return 1;

    // The second byte's range narrows after E0, ED, F0 and F4: no overlong form, no surrogate,
    // nothing past U+10FFFF.
    int length = 0;
    unsigned char low = 0x80, high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
        length = 3;
    else if (lead >= 0xf0 && lead <= 0xf4)
        length = 4;
    else
        return -1;

    if (lead == 0xe0)
        low = 0xa0;
    else if (lead == 0xed)
        high = 0x9f;
    else if (lead == 0xf0)
        low = 0x90;
    else if (lead == 0xf4)
        high = 0x8f;

    for (int k = 1; k < length; ++k, low = 0x80, high = 0xbf)
        if (p + k >= end || p[k] < low || p[k] > high)
            return -k;

    return length;
}

/** What a walk of the bytes found: how many there are up to the first zero byte, and how many the
    text takes once each broken sequence is one U+FFFD. */
struct Measure
{
    std::size_t inputBytes = 0, repairedBytes = 0;
    bool valid = true;
};

constexpr std::size_t replacementBytes = 3;

/** Counts without building anything, so text that cannot fit is refused before it costs memory;
    stops once the text would take more than `limit`. */
Measure measure (const unsigned char* start, const unsigned char* end,
                 std::size_t limit = std::numeric_limits<std::size_t>::max()) noexcept
{
    Measure m;
    const auto* p = start;

    while (p < end && *p != 0 && m.repairedBytes <= limit)
    {
        if (const auto length = sequenceLength (p, end); length > 0)
        {
            p += length;
            m.repairedBytes += static_cast<std::size_t> (length);
        }
        else
        {
            p -= length;
            m.repairedBytes += replacementBytes;
            m.valid = false;
        }
    }

    m.inputBytes = static_cast<std::size_t> (p - start);
    return m;
}

/** The text of the measured bytes, each broken sequence one U+FFFD. */
juce::String repaired (const unsigned char* start, const Measure& m)
{
    const auto* const end = start + m.inputBytes;
    if (m.valid)
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (start), static_cast<int> (m.inputBytes));

    static constexpr char replacement[] = "\xef\xbf\xbd"; // U+FFFD
    std::string valid;
    valid.reserve (m.repairedBytes);

    for (const auto* p = start; p < end;)
    {
        if (const auto length = sequenceLength (p, end); length > 0)
        {
            valid.append (reinterpret_cast<const char*> (p), static_cast<size_t> (length));
            p += length;
        }
        else
        {
            valid.append (replacement);
            p -= length;
        }
    }

    return juce::String::fromUTF8 (valid.data(), static_cast<int> (valid.size()));
}
} // namespace

juce::String withValidUtf8 (const juce::String& text)
{
    const auto* const raw = reinterpret_cast<const unsigned char*> (text.toRawUTF8());
    const auto m = measure (raw, raw + std::strlen (text.toRawUTF8()));
    return m.valid ? text : repaired (raw, m);
}

bool textFromBytes (const void* data, std::size_t size, std::size_t maxBytes, juce::String& text)
{
    const auto* const start = static_cast<const unsigned char*> (data);
    // The text a String can hold is counted in an int.
    const auto limit = std::min (maxBytes, static_cast<std::size_t> (std::numeric_limits<int>::max()));
    const auto m = measure (start, start + size, limit);

    if (m.repairedBytes > limit)
        return false;

    text = repaired (start, m);
    return true;
}

bool isValidUtf8 (const char* bytes) noexcept
{
    const auto* const start = reinterpret_cast<const unsigned char*> (bytes);
    return measure (start, start + std::strlen (bytes)).valid;
}
