#include "framework/XmlInput.h"

#include "bridge/ValidUtf8.h"
#include "framework/FileAccess.h"

#include <cstring>
#include <string>
#include <strings.h>
#include <unordered_set>

namespace XmlInput
{
namespace
{
/** Walks a document as the library's parser reads it (XmlDocument::readNextElement and
    readChildElements), one character at a time and without recursion, refusing whatever would
    make the parser read it differently from this walk. Every refused shape is one the library's
    own writer never produces. */
class Walk
{
public:
    Walk (const juce::String& text, int limit) : s (text.toStdString()), n (s.size()), depthLimit (limit) {}

    juce::String run()
    {
        if (auto reason = prolog(); reason.isNotEmpty())
            return reason;

        int depth = 0;

        for (;;)
        {
            // At the '<' of a start tag.
            bool opened = false;
            if (auto reason = startTag (opened); reason.isNotEmpty())
                return reason;

            if (!opened)
            {
                if (depth == 0)
                    return {};
            }
            else if (++depth > depthLimit)
            {
                return "elements nested too deeply";
            }

            if (auto reason = content (depth); reason.isNotEmpty() || depth == 0 || i >= n)
                return reason;
        }
    }

private:
    char at (size_t k) const noexcept { return k < n ? s[k] : '\0'; }
    bool startsWith (const char* token) const noexcept { return s.compare (i, std::strlen (token), token) == 0; }

    static bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    /** The library's identifier characters below 128. Any other byte in a tag is refused: the
        library decides about the rest by Unicode class, which this walk does not repeat. */
    static bool isNameChar (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == ':' || c == '.';
    }

    bool skipPast (const char* terminator)
    {
        const auto end = s.find (terminator, i);
        if (end == std::string::npos)
            return false;
        i = end + std::strlen (terminator);
        return true;
    }

    void skipSpaces()
    {
        while (isSpace (at (i)))
            ++i;
    }

    /** Skips a name and notes it; false once the document has used too many distinct ones, or one
        too long. */
    bool name()
    {
        const auto start = i;
        while (isNameChar (at (i)))
            ++i;
        if (i - start > maxNameBytes)
            return false;
        names.insert (s.substr (start, i - start));
        return static_cast<int> (names.size()) <= maxDistinctNames;
    }

    /** White space, comments and processing instructions up to the root's start tag. */
    juce::String prolog()
    {
        for (;;)
        {
            skipSpaces();

            if (startsWith ("<!--"))
            {
                if (!skipPast ("-->"))
                    return "unterminated comment";
            }
            else if (startsWith ("<?"))
            {
                if (!skipPast ("?>"))
                    return "unterminated processing instruction";
            }
            else if (startsWith ("<!"))
            {
                return "document type or entity declaration";
            }
            else if (at (i) == '<' && isNameChar (at (i + 1)))
            {
                return {};
            }
            else
            {
                return "no root element";
            }
        }
    }

    /** At '&': skips one of the references the library reads without a document type declaration,
        a predefined entity or a character reference of a character that can be written. The
        library looks for the ';' of any other reference as far as the end of the document. */
    bool reference()
    {
        for (const auto* entity : {"&amp;", "&quot;", "&apos;", "&lt;", "&gt;"})
        {
            const auto length = std::strlen (entity);
            if (::strncasecmp (s.c_str() + i, entity, length) == 0)
            {
                i += length;
                return true;
            }
        }

        if (at (i + 1) != '#')
            return false;

        auto k = i + 2;
        const auto hex = at (k) == 'x' || at (k) == 'X';
        k += hex ? 1 : 0;

        // At most 0x10FFFF, so at most 6 hex or 7 decimal digits.
        const size_t maxDigits = hex ? 6 : 7;
        size_t digits = 0;
        long codePoint = 0;

        for (; at (k) != ';'; ++k, ++digits)
        {
            const auto value = hex ? juce::CharacterFunctions::getHexDigitValue (static_cast<juce::juce_wchar> (at (k)))
                                   : (at (k) >= '0' && at (k) <= '9' ? at (k) - '0' : -1);
            if (value < 0 || digits >= maxDigits)
                return false;
            codePoint = codePoint * (hex ? 16 : 10) + value;
        }

        if (digits == 0 || codePoint == 0 || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i = k + 1;
        return true;
    }

    /** At '<' followed by a name character: reads the start tag; `opened` tells whether it has
        content (else it closed itself with "/>"). */
    juce::String startTag (bool& opened)
    {
        ++i;
        if (!name())
            return "too many distinct names or too long a name";

        for (int attributes = 0;; ++attributes)
        {
            skipSpaces();

            if (startsWith ("/>"))
            {
                i += 2;
                opened = false;
                return {};
            }

            if (at (i) == '>')
            {
                ++i;
                opened = true;
                return {};
            }

            if (i >= n)
                return "unterminated tag";

            // The library also skips comments and instructions between attributes; a tag never
            // holds one from our writer, so any other character is refused.
            if (!isNameChar (at (i)))
                return "malformed tag";

            if (attributes >= maxAttributesPerElement)
                return "too many attributes on one element";

            if (startsWith ("base64:"))
                return "binary attribute";

            if (!name())
                return "too many distinct names or too long a name";

            skipSpaces();
            if (at (i) != '=')
                return "malformed attribute";
            ++i;
            skipSpaces();

            const auto quote = at (i);
            if (quote != '"' && quote != '\'')
                return "malformed attribute";

            for (++i; at (i) != quote;)
            {
                if (i >= n)
                    return "unterminated attribute";
                if (at (i) != '&')
                    ++i;
                else if (!reference())
                    return "unknown entity or bad character reference";
            }

            ++i;
        }
    }

    /** The content of the innermost open element, until a start tag (returns with `i` at it), the
        end of the root or the end of the text. */
    juce::String content (int& depth)
    {
        while (i < n)
        {
            if (at (i) == '&')
            {
                if (!reference())
                    return "unknown entity or bad character reference";
            }
            else if (at (i) != '<')
            {
                ++i;
            }
            else if (startsWith ("<!--"))
            {
                if (!skipPast ("-->"))
                    return "unterminated comment";
            }
            else if (startsWith ("<![CDATA["))
            {
                if (!skipPast ("]]>"))
                    return "unterminated CDATA section";
            }
            else if (startsWith ("<?"))
            {
                // The library skips one as white space, then rolls back to before it when text
                // follows, and never gets past it.
                return "processing instruction inside an element";
            }
            else if (startsWith ("<!"))
            {
                return "document type or entity declaration";
            }
            else if (startsWith ("</"))
            {
                // The library closes the innermost element at any closing tag, up to its '>'.
                if (!skipPast (">"))
                    return "unterminated tag";
                if (--depth == 0)
                    return {};
            }
            else if (isNameChar (at (i + 1)))
            {
                return {};
            }
            else
            {
                return "malformed tag";
            }
        }

        return {};
    }

    const std::string s;
    const size_t n;
    const int depthLimit;
    size_t i = 0;
    std::unordered_set<std::string> names;
};
} // namespace

juce::String findReasonToRefuse (const juce::String& text, int depthLimit) { return Walk (text, depthLimit).run(); }

std::unique_ptr<juce::XmlElement> parseBytes (const void* data, std::size_t size, juce::String& parseError)
{
    // A text editor may start a file with a byte order mark.
    if (size >= 3 && std::memcmp (data, "\xef\xbb\xbf", 3) == 0)
    {
        data = juce::addBytesToPointer (data, 3);
        size -= 3;
    }

    // Measured before any text is built: a replacement takes up to three times the bytes it replaces.
    juce::String text;
    if (!textFromBytes (data, size, static_cast<std::size_t> (maxDocumentBytes), text))
    {
        parseError = "document too large";
        return nullptr;
    }

    if (parseError = findReasonToRefuse (text); parseError.isNotEmpty())
        return nullptr;

    // The library's parser accepts a document cut off inside its root's start tag; a complete
    // document always ends with '>'.
    if (text.isNotEmpty() && !text.trimEnd().endsWithChar ('>'))
    {
        parseError = "unexpected end of input";
        return nullptr;
    }

    juce::XmlDocument document (text);
    auto element = document.getDocumentElement();

    if (element == nullptr)
        parseError = document.getLastParseError();

    return element;
}

std::unique_ptr<juce::XmlElement> parseDocument (const juce::String& text, juce::String& parseError)
{
    return parseBytes (text.toRawUTF8(), text.getNumBytesAsUTF8(), parseError);
}

std::unique_ptr<juce::XmlElement> readDocument (const juce::File& file, juce::String& parseError)
{
    juce::MemoryBlock contents;
    if (!FileAccess::readRegularFile (file, maxDocumentBytes, contents, parseError))
        return nullptr;

    return parseBytes (contents.getData(), contents.getSize(), parseError);
}
} // namespace XmlInput
