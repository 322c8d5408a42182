#!/usr/bin/env python3
"""Writes Korvo Pro's six Saturate background presets (resources/pro/KorvoPro_Sat_*.xml) from the
tables below. Every value is the display text its parameter parses; mapped parameters carry a
mapper from the host control over [min, max] with a skew. Run it after changing a table and commit
what it writes:  python3 tools/presets/make_saturate_presets.py [output folder]"""

import sys
from pathlib import Path

OUT = Path(__file__).resolve().parents[2] / "resources" / "pro"

# Settings every mode shares.
GRAPH = [("fadeTime", "1.0")]
INPUT_METER = [("calcMode", "Peak"), ("rmsWindow", "10"), ("scaleMode", "Decibel"), ("min", "-50.00"),
               ("max", "0.00"), ("skew", "1"), ("attack", "0"), ("hold", "100"), ("release", "100")]
REDUCTION_METER = [("calcMode", "Peak"), ("rmsWindow", "10"), ("scaleMode", "Decibel"), ("min", "0.00"),
                   ("max", "+28.00"), ("skew", "1"), ("attack", "0"), ("hold", "100"), ("release", "100")]
ADJUST = ("paramSaturation", "-0.01", "+20.00", "0.7939798495904283")

# Per waveshaper: pre gain, shape, post gain (waveshaper 2's post gain differs per mode).
SHAPERS = [("+14.03", "1.0000000", "-9.35"), ("+17.05", "0.4443600", "-10.01"), ("+24.00", "0.7620165", None)]

# name: configuration, curve, wet maxima (percent), waveshaper 2 post gain,
#       filter 0 (cutoff, q, gain min, gain max, skew), filter 1 (likewise)
MODES = {
    "NStrip": ("Parallel", "Arctan", ("38", "45", "29"), "-22.56",
               ("119", "0.474", "+2.00", "-3.00", "1.316"), ("1.0k", "0.130", "-0.50", "+2.50", "2.575")),
    "AStrip": ("Parallel", "Arctan", ("18", "28", "56"), "-22.56",
               ("20", "0.603", "+5.00", "-8.00", "0.7865218173851894"),
               ("2.0k", "0.102", "-0.50", "+3.50", "1.149364558110518")),
    "2Tape": ("Series", "Arctan", ("56", "34", "22"), "-22.56",
              ("28", "0.120", "+4.00", "-4.00", "1.316"), ("20.0k", "0.184", "-2.00", "+1.00", "1.0")),
    "Cassette": ("Series", "Arctan", ("46", "34", "59"), "-16.86",
                 ("32", "0.299", "+4.00", "-4.00", "1.613"), ("13.0k", "0.188", "-10.00", "+2.00", "1.062")),
    "BusSat": ("Parallel", "Cubic", ("52", "59", "65"), "-22.56",
               ("48", "0.603", "+3.00", "-3.00", "1.0"), ("6.9k", "0.130", "-1.69", "+3.83", "1.508105518594167")),
    "Drive": ("Series", "Cubic", ("100", "94", "100"), "-22.56",
              ("14.2k", "0.709", "-12.00", "-12.00", "1.0"), ("3.8k", "0.378", "-4.00", "+4.00", "1.0")),
}


def value(pid, text):
    return f'    <Parameter id="{pid}" value="{text}"/>'


def mapped(pid, source, lo, hi, skew):
    return (f'    <Parameter id="{pid}">\n'
            f'      <ConfigurableParamMapper sourceId="{source}" min="{lo}" max="{hi}" skew="{skew}" symmetricSkew="0"/>\n'
            f'    </Parameter>')


def processor(name, rows):
    return "\n".join([f'  <Processor name="{name}">', *rows, "  </Processor>"])


def document(mode):
    configuration, curve, wets, post2, filters = MODES[mode][0], MODES[mode][1], MODES[mode][2], MODES[mode][3], MODES[mode][4:]
    parts = [processor("saturateModule.graph", [value(*row) for row in GRAPH]),
             processor("satInputMeter", [value(*row) for row in INPUT_METER]),
             processor("multiWaveshaper", [value("paramConfiguration", configuration)])]
    for index, ((pre, shape, post), wet) in enumerate(zip(SHAPERS, wets)):
        parts.append(processor(f"multiWaveshaper.processors[{index}]", [
            value("type", curve), value("pregain", pre), value("shape", shape), value("postgain", post or post2),
            mapped("wetMix", "paramSaturation", "0", wet, "1.0")]))
    for index, ((cutoff, q, lo, hi, skew), slope) in enumerate(zip(filters, ("6", "12"))):
        parts.append(processor(f"toneFilter[{index}]", [
            value("bypass", "Off"), value("type", "Peak"), value("cutoff", cutoff), value("slope", slope), value("q", q),
            mapped("gain", "paramSaturationCharacter", lo, hi, skew), value("crossFadeTime", "0.050")]))
    parts.append(processor("saturationGainReductionCalculator", [mapped("paramAdjust", *ADJUST)]))
    parts.append(processor("saturationMeter", [value(*row) for row in REDUCTION_METER]))
    return '<?xml version="1.0" encoding="UTF-8"?>\n<BackgroundPreset tag="Saturate">\n' + "\n".join(parts) + "\n</BackgroundPreset>\n"


if __name__ == "__main__":
    folder = Path(sys.argv[1]) if len(sys.argv) > 1 else OUT
    for mode in MODES:
        path = folder / f"KorvoPro_Sat_{mode}.xml"
        path.write_text(document(mode), encoding="utf-8")
        print(path)
