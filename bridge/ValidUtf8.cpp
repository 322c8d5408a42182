#include "bridge/ValidUtf8.h"

#include <cstring>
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
} // namespace

juce::String withValidUtf8 (const juce::String& text)
{
    const auto* const raw = text.toRawUTF8();
    const auto* const start = reinterpret_cast<const unsigned char*> (raw);
    const auto* const end = start + std::strlen (raw);

    const auto* p = start;
    for (int length = 0; p < end && (length = sequenceLength (p, end)) > 0;)
        p += length;

    if (p == end)
        return text;

    static constexpr char replacement[] = "\xef\xbf\xbd"; // U+FFFD
    std::string valid (raw, static_cast<size_t> (p - start));

    while (p < end)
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
