/*
 * Checks each XML document embedded in the product's resource catalogue as a background preset.
 * checkBackgroundDocuments picks the expected tag for each file from the first matching name
 * prefix, parses it and hands the root to checkDocument. That checks the root's name, that loading
 * the file by its name yields this same document, and then, for each processor element, finds the
 * tagged node by name and each parameter by id. Each parameter's value text, or its mapper's min,
 * max and source expression, is then tested against the live parameter. Problems are collected as
 * lines prefixed with the file name instead of stopping the check.
 */
#include "support/BackgroundDocumentCheck.h"

#include "dsp/ConfigurableParamMapper.h"
#include "dsp/ParameterText.h"

#include <cmath>

namespace testing_support
{
namespace
{
/** Where the text lands in the parameter's range, through the parameter's own parser: null when
    inside, otherwise what is wrong with it. */
juce::String problemWithText (juce::RangedAudioParameter& parameter, const juce::String& text)
{
    // A choice text must match one choice exactly, case included.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
        return choice->choices.contains (text) ? juce::String() : "is not one of its choices";

    if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
    {
        const auto lower = text.trim().toLowerCase();
        // Accepts the listed words in any case with surrounding whitespace, or text made only of
        // digits and minus signs, so "1", "0" and "-1" pass while "1.0" does not.
        const auto isSwitchText = juce::StringArray{"on", "off", "yes", "no", "true", "false"}.contains (lower) ||
                                  (lower.isNotEmpty() && lower.containsOnly ("-0123456789"));
        return isSwitchText ? juce::String() : "is not a switch text";
    }

    // A loader leaves such a text out: the document would not set what it names.
    if (!kwfx::normalisedValueForText (parameter, text).has_value())
        return "holds no value";

    if (auto* floatParameter = dynamic_cast<juce::AudioParameterFloat*> (&parameter))
    {
        // JUCE clamps what the parser returns into the range, so an out-of-range text would pass
        // unnoticed. For the moment of the check the range neither snaps nor clamps and reports
        // where the parsed value fell.
        const auto saved = floatParameter->range;
        // Tolerance relative to the span: 20 to 20000 gives 1e-5 × 19980 ≈ 0.2, so "20000.1"
        // counts as inside and "20001" as above; a span under 1 uses 1e-5.
        const auto tolerance = 1.0e-5f * std::max (1.0f, std::abs (saved.end - saved.start));
        constexpr float below = 0.0f, inside = 0.5f, above = 1.0f;

        // The three lambdas replace, in order, the conversion from 0..1, the conversion to 0..1
        // and the snapping; the to-0..1 one returns one of three marker values instead of a
        // position, and snapping leaves the value alone.
        floatParameter->range = juce::NormalisableRange<float> (
            saved.start, saved.end, [] (float start, float, float) { return start; },
            [tolerance] (float start, float end, float value)
            {
                if (!(value >= start - tolerance)) // also not a number
                    return below;
                return value > end + tolerance ? above : inside;
            },
            [] (float, float, float value) { return value; });
        // Comes back as one of the markers below, inside or above.
        const auto where = parameter.getValueForText (text);
        // Restored at once, before any return, so the parameter keeps its real range.
        floatParameter->range = saved;

        if (where == inside)
            return {};
        return where == below ? "reads below the range (or as no number)" : "reads above the range";
    }

    const auto normalised = parameter.getValueForText (text);
    // Any other ranged parameter passes when its normalised value is finite and within 0..1.
    return std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f ? juce::String()
                                                                                  : "reads outside the range";
}

/** Why a mapper could not follow the expression in this product, or empty: a mapper on a
    stand-in target resolves it against the product's mappable parameters. */
juce::String problemWithSource (DulpAudioProcessor& product, const juce::String& sourceText)
{
    // This 0..1 parameter only gives the mapper a target; the source expression is resolved
    // against the product's own parameters.
    juce::AudioParameterFloat standIn (juce::ParameterID{"standIn", 1}, "Stand-in",
                                       juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f);
    kwfx::ConfigurableParamMapper mapper (&product, standIn);
    juce::String error;
    // A failed setSource with an empty error still yields a non-empty problem.
    return mapper.setSource (sourceText, error) ? juce::String() : (error.isNotEmpty() ? error : "is not usable");
}

// First ranged parameter whose id matches exactly, or null when none does or the match is not
// ranged.
juce::RangedAudioParameter* findParameter (kwfx::Processor& node, const juce::String& id)
{
    for (auto* parameter : node.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->getParameterID() == id)
                return ranged;

    return nullptr;
}

// First child whose tag matches regardless of case.
juce::XmlElement* findMapper (const juce::XmlElement& parameterElement)
{
    for (auto* child : parameterElement.getChildIterator())
        if (child->getTagName().equalsIgnoreCase ("ConfigurableParamMapper"))
            return child;

    return nullptr;
}

void checkDocument (DulpAudioProcessor& product, const juce::String& fileName, const juce::XmlElement& root,
                    const juce::String& expectedTag, juce::StringArray& problems)
{
    // report returns nothing, so "return report(...)" both records the problem and ends the check.
    const auto report = [&] (const juce::String& line) { problems.add (fileName + ": " + line); };

    if (!root.hasTagName ("BackgroundPreset"))
        return report ("root is " + root.getTagName() + ", not BackgroundPreset");

    // A mode or a preset loads it by its file name; another document of that name would win.
    const auto* found = product.getBackgroundPresetXml (fileName.dropLastCharacters (4));
    // dropLastCharacters(4) strips ".xml", since only such names reach here; isEquivalentTo with
    // false also compares attribute order.
    if (found == nullptr || !found->isEquivalentTo (&root, false))
        report ("is not the background preset its name loads");

    // A mismatch is reported but the checks go on with the document's own tag, so node lookups
    // follow what the document says.
    const auto tag = root.getStringAttribute ("tag");
    if (tag != expectedTag)
        report ("tag \"" + tag + "\", expected \"" + expectedTag + "\"");

    for (auto* processorElement : root.getChildIterator())
    {
        const auto nodeName = processorElement->getStringAttribute ("name");
        kwfx::Processor* node = nullptr;
        // The first node with both the tag and the element's name wins; later ones with the same
        // name are ignored.
        product.getRootGraph().forEachProcessorWithTag (tag,
                                                        [&] (kwfx::Processor& candidate)
                                                        {
                                                            if (node == nullptr && candidate.getName() == nodeName)
                                                                node = &candidate;
                                                        });

        if (node == nullptr)
        {
            report ("no node \"" + nodeName + "\" carries the tag \"" + tag + "\"");
            continue;
        }

        for (auto* parameterElement : processorElement->getChildIterator())
        {
            const auto id = parameterElement->getStringAttribute ("id");
            const auto where = nodeName + "." + id;
            auto* parameter = findParameter (*node, id);

            if (parameter == nullptr)
            {
                report ("node \"" + nodeName + "\" has no parameter \"" + id + "\"");
                continue;
            }

            // A missing attribute is reported on its own and no text is tested.
            const auto checkText = [&] (const char* attribute, const juce::XmlElement& element)
            {
                if (!element.hasAttribute (attribute))
                    return report (where + " has no " + attribute);

                const auto text = element.getStringAttribute (attribute);
                const auto problem = problemWithText (*parameter, text);
                if (problem.isNotEmpty())
                    report (where + " " + attribute + " \"" + text + "\" " + problem);
            };

            // A parameter driven by a mapper is checked on its source, min and max; only one
            // without a mapper needs a value attribute.
            if (auto* mapper = findMapper (*parameterElement))
            {
                const auto sourceText = mapper->getStringAttribute ("sourceId");
                const auto sourceProblem = problemWithSource (product, sourceText);
                if (sourceProblem.isNotEmpty())
                    report (where + " sourceId \"" + sourceText + "\": " + sourceProblem);

                checkText ("min", *mapper);
                checkText ("max", *mapper);
            }
            else
            {
                checkText ("value", *parameterElement);
            }
        }
    }
}
} // namespace

BackgroundDocumentReport checkBackgroundDocuments (DulpAudioProcessor& product,
                                                   const std::vector<ExpectedDocumentTag>& expectedTags)
{
    BackgroundDocumentReport result;
    const auto& catalogue = product.getProductOptions().catalogue;

    for (int i = 0; i < catalogue.namedResourceListSize; ++i)
    {
        const juce::String fileName (juce::CharPointer_UTF8 (catalogue.originalFilenames[i]));

        if (!fileName.endsWith (".xml"))
            continue;

        // Counted before any check that can skip the file, so files with problems are included.
        ++result.documentsChecked;

        juce::String expectedTag;
        bool tagKnown = false;
        // The first matching prefix wins, so a longer prefix must come before any shorter prefix
        // it begins with.
        for (const auto& row : expectedTags)
            if (fileName.startsWith (row.fileNamePrefix))
            {
                expectedTag = row.tag;
                tagKnown = true;
                break;
            }

        if (!tagKnown)
        {
            result.problems.add (fileName + ": no expected tag for this file name");
            continue;
        }

        int size = 0;
        // The catalogue returns the bytes and sets size; a missing resource or a zero size is
        // reported, not parsed.
        const auto* data = catalogue.getNamedResource (catalogue.namedResourceList[i], size);
        if (data == nullptr || size <= 0)
        {
            result.problems.add (fileName + ": the catalogue has no bytes for it");
            continue;
        }

        // The bytes are decoded as UTF-8 using their size, so the data needs no terminating null.
        juce::XmlDocument document (juce::String::fromUTF8 (data, size));
        const auto root = document.getDocumentElement();
        if (root == nullptr)
        {
            result.problems.add (fileName + ": does not parse: " + document.getLastParseError());
            continue;
        }

        // Every further problem is appended to the same list.
        checkDocument (product, fileName, *root, expectedTag, result.problems);
    }

    return result;
}
} // namespace testing_support
