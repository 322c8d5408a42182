// Prints a product's parameter table (ParameterTable.h) from its own processor, as the plug-in
// entry function creates it, and fails when a switch parameter keeps an in-between value.
// Usage: <product>_describe <output file>

#include "plugin/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <utility>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

int main (int argc, char** argv)
{
    if (argc != 2)
        return 1;

    const juce::ScopedJuceInitialiser_GUI juce;
    const std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());

    std::vector<parameter_table::Row> rows;
    for (auto* p : processor->getParameters())
    {
        parameter_table::Row r;
        const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p);
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        r.index = p->getParameterIndex();
        r.id = withId != nullptr ? withId->getParameterID().toStdString() : std::string();
        r.name = p->getName (1024).toStdString();
        r.numSteps = p->getNumSteps();
        r.isDiscrete = p->isDiscrete();
        r.isBoolean = p->isBoolean();
        if (ranged != nullptr)
        {
            r.minimum = ranged->getNormalisableRange().start;
            r.maximum = ranged->getNormalisableRange().end;
            r.defaultPlain = ranged->convertFrom0to1 (ranged->getDefaultValue());
        }
        else
            r.defaultPlain = p->getDefaultValue();
        r.defaultNormalised = p->getDefaultValue();
        r.defaultText = p->getText (p->getDefaultValue(), 1024).toStdString();
        for (auto v : parameter_table::probeValues())
        {
            r.probes.push_back (v);
            r.probePlains.push_back (ranged != nullptr ? ranged->convertFrom0to1 (static_cast<float> (v)) : v);
            r.probeTexts.push_back (p->getText (static_cast<float> (v), 1024).toStdString());
        }
        // The steps a host lists by name: JUCE describes these as scale points.
        if (p->isDiscrete() && 2 <= r.numSteps && r.numSteps < 1000)
            for (int i = 0; i < r.numSteps; ++i)
            {
                const auto normalised = static_cast<float> (i) / static_cast<float> (r.numSteps - 1);
                r.stepLabels.push_back (p->getText (normalised, 1024).toStdString());
                r.stepValues.push_back (ranged != nullptr ? ranged->convertFrom0to1 (normalised) : normalised);
            }
        rows.push_back (r);
    }

    // Hosts may set a switch to any normalised value; it must hold exactly off or on, or a saved
    // state (which stores off or on) would not restore what the host reads now.
    int failures = 0;
    for (auto* p : processor->getParameters())
        if (p->isBoolean())
        {
            for (const auto [hostValue, held] : {std::pair{0.7f, 1.0f}, std::pair{0.3f, 0.0f}})
            {
                p->setValue (hostValue);
                if (p->getValue() != held)
                {
                    std::fprintf (stderr, "switch %s set to %g holds %g, not %g\n", p->getName (100).toRawUTF8(),
                                  double (hostValue), double (p->getValue()), double (held));
                    ++failures;
                }
            }
            p->setValue (p->getDefaultValue());
        }

    std::ofstream out (argv[1]);
    out << parameter_table::write (rows);
    return out.good() && failures == 0 ? 0 : 1;
}
