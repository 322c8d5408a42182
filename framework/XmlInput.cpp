#include "framework/XmlInput.h"

#include <string>

namespace XmlInput
{
bool isNestedDeeperThan (const juce::String& text, int limit)
{
    const auto s = text.toStdString();
    const auto n = s.size();
    std::string::size_type i = 0;
    int depth = 0;

    // Jumps past `terminator` from position `from`; false when the text ends first.
    const auto skipPast = [&] (const char* terminator, std::string::size_type from)
    {
        const auto end = s.find (terminator, from);
        if (end == std::string::npos)
            return false;
        i = end + std::char_traits<char>::length (terminator);
        return true;
    };

    while ((i = s.find ('<', i)) != std::string::npos)
    {
        if (s.compare (i, 4, "<!--") == 0)
        {
            if (!skipPast ("-->", i + 4))
                break;
        }
        else if (s.compare (i, 9, "<![CDATA[") == 0)
        {
            if (!skipPast ("]]>", i + 9))
                break;
        }
        else if (s.compare (i, 2, "<?") == 0)
        {
            if (!skipPast ("?>", i + 2))
                break;
        }
        else if (s.compare (i, 2, "<!") == 0)
        {
            if (!skipPast (">", i + 2))
                break;
        }
        else if (s.compare (i, 2, "</") == 0)
        {
            --depth;
            if (!skipPast (">", i + 2))
                break;
        }
        else
        {
            // The end of the start tag, ignoring '>' inside quoted attribute values.
            auto j = i + 1;
            char quote = 0;
            for (; j < n; ++j)
            {
                const auto c = s[j];
                if (quote != 0)
                    quote = c == quote ? 0 : quote;
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
            }

            if (j >= n)
                return ++depth > limit;

            const auto selfClosing = s[j - 1] == '/';
            if (!selfClosing && ++depth > limit)
                return true;

            i = j + 1;
        }
    }

    return false;
}

/** Whether a processing instruction ("<?") follows the start of the root element. The library's
    parser skips one as white space inside an element and then rolls back to before it when text
    follows, so it never gets past it: such a document would hang the loading thread. Our documents
    only ever carry one in the prolog. */
static bool hasProcessingInstructionInsideElement (const juce::String& text)
{
    for (auto start = text.indexOfChar ('<'); start >= 0; start = text.indexOfChar (start + 1, '<'))
    {
        const auto next = text[start + 1];
        if (next != '?' && next != '!')
            return text.indexOf (start, "<?") >= 0;
    }

    return false;
}

std::unique_ptr<juce::XmlElement> parseDocument (const juce::String& text, juce::String& parseError)
{
    if (isNestedDeeperThan (text, maxNestingDepth))
    {
        parseError = "elements nested too deeply";
        return nullptr;
    }

    if (hasProcessingInstructionInsideElement (text))
    {
        parseError = "processing instruction inside an element";
        return nullptr;
    }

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

std::unique_ptr<juce::XmlElement> readDocument (const juce::File& file, juce::String& parseError)
{
    if (file.getSize() > maxFileBytes)
    {
        parseError = "file too large";
        return nullptr;
    }

    // A missing or unreadable file reads as empty text, which the parser reports.
    return parseDocument (file.loadFileAsString(), parseError);
}
} // namespace XmlInput
