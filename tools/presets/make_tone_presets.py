#!/usr/bin/env python3
"""Writes Korvo Pro's six Tone background presets (resources/pro/KorvoPro_Tone_*.xml) from one table.

A cell "a..b" is a mapper from the band's host control (a at the control's low end, b at its high
end), "a..b ^s" with skew s; "a..b ~" with symmetric skew; a single value is a plain value.
    tools/presets/make_tone_presets.py [output folder]   # default: resources/pro
"""
import pathlib
import sys

MODES = ["Clean", "Present", "Warm", "Blue", "Tube", "Clarity"]

# Band -> host control that drives it.
BAND_CONTROL = {0: "Sub", 1: "Low", 2: "Low", 3: "Mid", 4: "HiMid", 7: "HiMid", 8: "HiMid",
                5: "High", 6: "High", 9: "High"}
# Bands whose q follows the band's gain control through this expression.
Q_EXPRESSION_BANDS = {1, 3, 4, 5}

# (band, parameter): one cell per mode, in MODES order.
TABLE = {
    (0, "cutoff"): ["20..60 ^1.072554740662836", "20..80 ^1.700365631126493", "20..75 ^1.072554740662836",
                    "20..60 ^1.072554740662836", "20..70 ^1.072554740662836", "20..60 ^1.072554740662836"],
    (0, "q"): ["1.057", "0.498", "0.310", "1.057", "0.746", "0.547"],
    (0, "gain"): ["-8.00..+5.00 ^0.7013147025098443", "-8.00..+5.00 ^0.7", "-8.00..+5.00 ^0.7",
                  "-8.00..+5.00 ^0.7", "-8.00..+5.00 ^0.699", "-8.00..+5.00 ^0.6992997101554921"],
    (1, "cutoff"): ["34..145", "32..200", "20..240 ^0.7269884409587741", "28..200", "53..180",
                    "20..400 ^0.8999626995528131"],
    (1, "q"): ["0.363..0.363", "0.553..0.553", "0.393..0.393", "0.625..0.349", "0.307..0.307", "0.260..0.700"],
    (1, "gain"): ["-11.00..+11.00", "-12.00..+12.00", "-14.00..+14.00", "-14.00..+14.00", "-12.00..+12.00",
                  "-14.00..+14.00"],
    (2, "display"): ["Off", "Off", "On", "On", "Off", "Off"],
    (2, "cutoff"): ["191..316", "193..2.5k", "40..252", "190..252", "191..316", "250..250"],
    (2, "q"): ["0.700", "0.700", "0.849", "0.700", "0.700", "1.000"],
    (2, "gain"): ["+0.52..-8.00 ^4.0", "+6.00..-6.00", "+0.27..-4.00 ^4.0", "+7.00..-10.00 ^1.278438136107429",
                  "+0.52..-8.00 ^4.0", "0.00..0.00"],
    (3, "cutoff"): ["266..2.9k", "249..936", "157..1.1k", "208..1.2k", "315..2.2k", "200..5.0k ^1.214705787626038"],
    (3, "q"): ["0.341..0.341", "0.401..0.401", "0.429..0.429", "0.493..0.493", "0.515..0.515", "0.260..0.800"],
    (3, "gain"): ["-8.00..+8.00", "-12.00..+12.00", "-11.00..+11.00", "-8.00..+8.00", "-10.00..+10.00",
                  "-12.00..+12.00"],
    (4, "cutoff"): ["1.9k..9.1k ^0.7542794730458966", "830..10.9k", "1.0k..4.9k ^0.759236274579194", "1.1k..4.9k",
                    "2.1k..7.2k", "1.0k..8.8k ^0.6331786183723049"],
    (4, "q"): ["0.262..0.262", "0.234..0.234", "0.331..0.331", "0.427..0.427", "0.395..0.395", "0.260..0.870"],
    (4, "gain"): ["-10.00..+10.00", "-11.00..+11.00", "-10.00..+10.00", "-10.00..+10.00", "-11.00..+11.00",
                  "-14.00..+14.00"],
    (5, "bypass"): ["On", "Off", "Off", "Off", "Off", "Off"],
    (5, "display"): ["Off", "On", "On", "On", "On", "On"],
    (5, "cutoff"): ["5.9k..20.0k ^1.154632415966376", "6.1k..14.3k", "3.2k..8.3k", "2.0k..17.0k", "5.3k..20.0k",
                    "5.0k..20.0k"],
    (5, "q"): ["0.737..0.737", "0.131..0.131", "0.462..0.462", "0.329..0.329", "0.448..0.448", "0.260..1.254 ~"],
    (5, "gain"): ["-4.00..+4.00", "-8.00..+8.00", "-12.00..+12.00", "-19.00..+19.00", "-11.00..+11.00",
                  "-14.00..+14.00"],
    (6, "bypass"): ["Off", "Off", "On", "Off", "Off", "Off"],
    (6, "display"): ["On", "On", "On", "On", "Off", "Off"],
    (6, "cutoff"): ["8.8k..16.6k", "16.8k..16.8k", "16.8k..16.8k", "1.5k..16.0k", "10.2k..10.2k", "6.0k..6.0k"],
    (6, "q"): ["0.219", "0.240", "0.240", "0.383", "0.240", "0.106"],
    (6, "gain"): ["-12.00..+12.00", "-4.00..+4.00", "-6.00..+6.00", "+9.32..-9.32", "-4.00..+4.00", "+0.97..+0.97"],
    (7, "display"): ["On", "Off", "On", "On", "Off", "Off"],
    (7, "cutoff"): ["200..200", "236..236", "1.0k..1.0k", "1.0k..1.0k", "159..159", "247..247"],
    (7, "q"): ["1.000", "0.993", "1.000", "1.000", "0.100", "0.165"],
    (7, "gain"): ["0.00..0.00", "+0.20..-2.84 ^4.0", "0.00..0.00", "0.00..0.00", "+0.54..+0.54", "-0.81..-0.81"],
    (8, "bypass"): ["Off", "Off", "On", "Off", "Off", "Off"],
    (8, "display"): ["On", "On", "On", "On", "Off", "On"],
    (8, "cutoff"): ["16.0k..16.0k", "1.7k..13.2k", "1.0k..1.0k", "16.0k..16.0k", "15.9k..15.9k", "16.0k..16.0k"],
    (8, "q"): ["1.000", "0.643", "1.000", "1.000", "0.104", "1.000"],
    (8, "gain"): ["0.00..0.00", "-6.00..+6.00", "0.00..0.00", "0.00..0.00", "-1.45..-1.45", "0.00..0.00"],
    (9, "display"): ["On", "Off", "On", "On", "Off", "On"],
    (9, "cutoff"): ["16.5k..16.5k", "500..500", "16.5k..16.5k", "16.5k..16.5k", "16.5k..16.5k", "16.5k..16.5k"],
    (9, "q"): ["1.000", "0.810", "1.000", "1.000", "0.723", "1.000"],
    (9, "gain"): ["0.00..0.00", "+5.00..-5.00", "0.00..0.00", "0.00..0.00", "-1.86..-1.86", "0.00..0.00"],
}

# Settings every band shares, before the per-mode cells.
BAND_COMMON = {
    0: [("bypass", "Off"), ("display", "On"), ("type", "Peak"), ("slope", "12")],
    1: [("bypass", "Off"), ("display", "On")],
    2: [("bypass", "Off")],
    3: [("bypass", "Off"), ("display", "On")],
    4: [("bypass", "Off"), ("display", "On")],
    5: [],
    6: [],
    7: [("bypass", "Off")],
    8: [],
    9: [("bypass", "Off")],
}

INFINITY = "&#8734;"

ANALYSER = [("fftSize", "2048"), ("windowingMethod", "Triangular"), ("windowingBeta", "0"), ("ampMin", "-80.00"),
            ("ampMax", "0.00"), ("ampSkew", "1"), ("attack", "1"), ("hold", "100"), ("release", "150"),
            ("targetFPS", "10"), ("minPixelsPerBand", "3"), ("curveFactorX", "0.5"), ("curveFactorY", "0.5")]

COMPRESSORS = {
    "exciterCompressorC": ["0.000", "22.000", "100.000", "-30.800", "4.000", "0", "+28.000"],
    "exciterCompressorD": ["1.400", "25.000", "100.000", "-40.900", "4.000", "0", "+22.800"],
    "exciterCompressorE": ["23.900", "3.000", "100.000", "-15.600", "4.000", "0", "+16.100"],
}
COMPRESSOR_IDS = ["attack", "release", "pf_release", "threshold", "ratio", "knee", "gain"]


def value(parameter_id, text):
    return f'    <Parameter id="{parameter_id}" value="{text}"/>'


def mapper(parameter_id, source, low, high, skew="1.0", symmetric="0"):
    return (f'    <Parameter id="{parameter_id}">\n'
            f'      <ConfigurableParamMapper sourceId="{source}" min="{low}" max="{high}" skew="{skew}" '
            f'symmetricSkew="{symmetric}"/>\n'
            f'    </Parameter>')


def cell(parameter_id, text, source):
    if ".." not in text:
        return value(parameter_id, text)
    symmetric = "0"
    if text.endswith(" ~"):
        text, symmetric = text[:-2], "1"
    skew = "1.0"
    if " ^" in text:
        text, skew = text.split(" ^")
    low, high = text.split("..")
    return mapper(parameter_id, source, low, high, skew, symmetric)


def document(mode_index):
    mode = MODES[mode_index]
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<BackgroundPreset tag="Tone">',
             '  <Processor name="ToneModule.graph">', value("fadeTime", "1.0"), '  </Processor>']

    for band in range(10):
        control = BAND_CONTROL[band]
        lines.append(f'  <Processor name="eqBand[{band}]">')
        lines += [value(i, t) for i, t in BAND_COMMON[band]]
        for parameter_id in ("bypass", "display"):
            if (band, parameter_id) in TABLE:
                lines.append(value(parameter_id, TABLE[(band, parameter_id)][mode_index]))
        lines.append(cell("cutoff", TABLE[(band, "cutoff")][mode_index], f"paramToneBandFreq_{control}"))
        if band in Q_EXPRESSION_BANDS:
            gain_control = f"paramToneBandGain_{control}"
            source = gain_control if (mode == "Blue" and band == 1) else f"pow (-0.5 + {gain_control}, 2) * 4"
            lines.append(cell("q", TABLE[(band, "q")][mode_index], source))
        else:
            lines.append(cell("q", TABLE[(band, "q")][mode_index], None))
        lines.append(cell("gain", TABLE[(band, "gain")][mode_index], f"paramToneBandGain_{control}"))
        lines.append(value("crossFadeTime", "0.050"))
        lines.append('  </Processor>')

    lines.append('  <Processor name="eqFFTDisplay">')
    lines += [value(i, t) for i, t in ANALYSER]
    lines.append('  </Processor>')

    lines.append('  <Processor name="exciterGain">')
    lines.append(mapper("gain", "paramExciterGain", "-" + INFINITY, "-18.00", "0.6860000000000001"))
    lines.append('  </Processor>')

    for name, cutoff in (("exciterFilterA", "3.0k"), ("exciterFilterB", "9.0k")):
        lines.append(f'  <Processor name="{name}">')
        lines += [value("bypass", "Off"), value("cutoff", cutoff), value("slope", "12"), value("crossFadeTime", "0.010")]
        lines.append('  </Processor>')

    for name, values in COMPRESSORS.items():
        lines.append(f'  <Processor name="{name}">')
        lines += [value(i, t) for i, t in zip(COMPRESSOR_IDS, values)]
        lines.append('  </Processor>')

    lines.append('</BackgroundPreset>')
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    root = pathlib.Path(__file__).resolve().parents[2]
    folder = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else root / "resources" / "pro"
    for index, mode in enumerate(MODES):
        (folder / f"KorvoPro_Tone_{mode}.xml").write_text(document(index), encoding="utf-8")
