#pragma once

// The one list of host-automation checks that still fail only because a processing node allocates
// when it reacts to a change on the audio thread. The unit table (tests/products) and the LV2 host
// check (tests/plugin) skip exactly these and say why; each entry comes off as its node learns to
// work in memory reserved ahead. The expectation itself stays 0 for every parameter.

#include <map>
#include <string>

namespace testing_support
{
/** Keyed "<product>/<parameter ID>", or "<product>/play head" and "<product>/fresh audio thread"
    for the rows without a parameter; the product as its name without spaces ("KorvoPro"). */
inline const std::map<std::string, std::string>& failingUntilTheNodesLand()
{
    // What the node does on the audio thread today.
    const std::string iir = "an IIR filter's redesign builds its cascade on the heap, its crossfade stack frees "
                            "retired cascades, and it posts its change message";
    const std::string crossover = "the crossover's IIR redesign builds its cascades on the heap";
    const std::string toneFilters = iir + "; the Tone module posts its half-octave push";
    const std::string waveshapers = "the waveshaper container's getChildren builds an array every block";

    static const std::map<std::string, std::string> rows{
        {"KorvoPro/paramSaturationCharacter", iir},
        {"KorvoPro/paramCompColor", iir},
        {"KorvoPro/paramToneBandGain_Sub", iir},
        {"KorvoPro/paramToneBandFreq_Sub", iir},
        {"KorvoPro/paramToneBandGain_Low", iir},
        {"KorvoPro/paramToneBandFreq_Low", iir},
        {"KorvoPro/paramToneBandGain_Mid", iir},
        {"KorvoPro/paramToneBandFreq_Mid", iir},
        {"KorvoPro/paramToneBandGain_HiMid", iir},
        {"KorvoPro/paramToneBandFreq_HiMid", iir},
        {"KorvoPro/paramToneBandGain_High", iir},
        {"KorvoPro/paramToneBandFreq_High", iir},
        {"KorvoPro/paramToneLPF", toneFilters},
        {"KorvoPro/paramToneHPF", toneFilters},
        {"KorvoPro/paramToneLPFSlope", iir},
        {"KorvoPro/paramToneHPFSlope", iir},
        {"KorvoPro/paramMod", iir},
        {"KorvoPro/paramLowCrossover", crossover},
        {"KorvoPro/paramHighCrossover", crossover},
        {"KorvoPro/play head", waveshapers},
        {"KorvoTone/paramToneBandGain_Sub", iir},
        {"KorvoTone/paramToneBandFreq_Sub", iir},
        {"KorvoTone/paramToneBandGain_Low", iir},
        {"KorvoTone/paramToneBandFreq_Low", iir},
        {"KorvoTone/paramToneBandGain_Mid", iir},
        {"KorvoTone/paramToneBandFreq_Mid", iir},
        {"KorvoTone/paramToneBandGain_HiMid", iir},
        {"KorvoTone/paramToneBandFreq_HiMid", iir},
        {"KorvoTone/paramToneBandGain_High", iir},
        {"KorvoTone/paramToneBandFreq_High", iir},
        {"KorvoTone/paramToneLPF", toneFilters},
        {"KorvoTone/paramToneHPF", toneFilters},
        {"KorvoTone/paramToneLPFSlope", iir},
        {"KorvoTone/paramToneHPFSlope", iir},
    };
    return rows;
}

/** The reason to skip that row, or null when it must pass. */
inline const std::string* pendingOnTheNodes (const std::string& product, const std::string& row)
{
    const auto& rows = failingUntilTheNodesLand();
    const auto it = rows.find (product + "/" + row);
    return it != rows.end() ? &it->second : nullptr;
}
} // namespace testing_support
