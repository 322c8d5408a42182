#!/usr/bin/env python3
"""Writes the six Dynamics mode documents of Korvo Pro (resources/pro/KorvoPro_Dyn_*.xml) from the
tables below. Values are the target parameters' display texts; a mapper is (source, min, max, skew).

    tools/presets/make_dynamics_presets.py [output folder]   # default: resources/pro
"""
import os
import sys

MODES = ["OptoX", "Vintage", "FET", "Solid", "Glue", "Satin"]
MINUS_INFINITY = "-&#8734;"  # written as a character reference, as the catalogue's documents do


def mapper(source, lo, hi, skew="1.0"):
    return ("mapper", source, lo, hi, skew)


def per_mode(*values):
    assert len(values) == len(MODES)
    return ("per_mode", values)


# Settings every mode shares, then per-mode cells; (node, [(parameter, setting), ...]) in document order.
COLOR_A0 = "1.584112470664961"
ATTACK_A = "0.9879324327555616"
ATTACK_B = "1.615166694009822"

NODES = [
    ("CompressorModule.graph", [("fadeTime", "1.0")]),
    ("compALookahead", [("delayTime", per_mode("0.00", "0.00", "0.00", "0.00", "0.00", "1.06"))]),
    ("compBLookahead", [("delayTime", per_mode("0.00", "0.00", "0.00", "0.00", "0.00", "1.04"))]),
    ("compASideEQ[0]", [
        ("bypass", "Off"), ("type", "Peak"), ("cutoff", "10.6k"), ("slope", "12"), ("q", "1.000"),
        ("gain", per_mode(mapper("paramCompColor", "-12.00", "+24.00", COLOR_A0),
                          mapper("paramCompColor", "-3.83", "+24.00", COLOR_A0),
                          mapper("paramCompColor", "-12.00", "+24.00", COLOR_A0),
                          mapper("paramCompColor", "-12.00", "+24.00", COLOR_A0),
                          mapper("paramCompColor", "-12.00", "+24.00", COLOR_A0),
                          mapper("paramCompColor", "-12.00", "+24.00", COLOR_A0))),
        ("crossFadeTime", "0.050")]),
    ("compASideEQ[1]", [
        ("bypass", "Off"), ("type", "Peak"), ("cutoff", "232"), ("slope", "12"), ("q", "1.000"),
        ("gain", mapper("paramCompColor", "+6.00", "-24.00", "2.320841960514731")),
        ("crossFadeTime", "0.050")]),
    ("compBSideEQ[0]", [
        ("bypass", "Off"), ("type", "Peak"), ("cutoff", "13.4k"), ("slope", "12"), ("q", "1.000"),
        ("gain", mapper("paramCompColor", "-24.00", "+24.00")),
        ("crossFadeTime", "0.050")]),
    ("compBSideEQ[1]", [
        ("bypass", "Off"), ("type", "Peak"), ("cutoff", "14.2k"), ("slope", "12"), ("q", "1.000"),
        ("gain", per_mode(mapper("0", "-10.00", "+10.00"), mapper("paramCompColor", "-10.00", "+10.00"),
                          mapper("0", "-10.00", "+10.00"), mapper("0", "-10.00", "+10.00"),
                          mapper("0", "-10.00", "+10.00"), mapper("0", "-10.00", "+10.00"))),
        ("crossFadeTime", "0.050")]),
    ("compressorA", [
        ("attack", per_mode(mapper("paramComp", "3.093", "0.070", ATTACK_A),
                            mapper("paramComp", "0.952", "0.070", ATTACK_A),
                            mapper("paramComp", "0.750", "0.750"),
                            mapper("paramComp", "1.149", "0.881"),
                            mapper("paramComp", "1.000", "1.000"),
                            mapper("paramComp", "0.567", "0.070", ATTACK_A))),
        ("release", per_mode("21.791", "21.791", "33.558", "325.056", "600.000", "21.791")),
        ("pf_release", per_mode("0.770", "8.443", "4.975", "0.105", "0.000", "0.770")),
        ("threshold", per_mode(mapper("paramComp", "0.000", "-51.189", "0.6144229339299796"),
                               mapper("paramComp", "0.000", "-43.355", "0.6877634207147466"),
                               mapper("paramComp", "0.000", "-52.655", "0.7299607203094004"),
                               mapper("paramComp", "0.000", "-48.741", "0.5891726790465939"),
                               mapper("paramComp", "0.000", "-43.355", "0.5780048196101811"),
                               mapper("paramComp", "0.000", "-43.355", "0.6714816379047401"))),
        ("ratio", per_mode("2.324", "2.324", "4.000", "3.978", "2.000", "2.324")),
        ("knee", per_mode("31.43", "31.43", "0.00", "0.00", "12.57", "31.43")),
        ("gain", per_mode(mapper("paramComp", "0.000", "+19.605", "1.299682697665602"),
                          mapper("paramComp", "0.000", "+8.862", "1.369637505493568"),
                          mapper("paramComp", "-0.007", "+20.461", "0.7571316511023878"),
                          mapper("paramComp", "0.000", "+19.451", "0.7680862809436456"),
                          mapper("paramComp", "0.000", "+22.556", "0.6887554817225043"),
                          mapper("paramComp", "0.000", "+14.000", "1.422188645663155"))),
        ("mix", per_mode(mapper("paramComp", "1.000", "1.000"),
                         mapper("paramComp", "1.000", "1.000"),
                         mapper("paramComp", "0.000", "1.000"),
                         mapper("paramComp", "1.000", "1.000"),
                         mapper("paramComp", "0.214", "1.000", "0.4659218462555715"),
                         mapper("paramComp", "1.000", "1.000")))]),
    ("compressorB", [
        ("attack", per_mode(mapper("paramComp", "2.022", "0.305", ATTACK_B),
                            mapper("paramComp", "1.024", "0.173", ATTACK_B),
                            mapper("paramComp", "0.578", "0.578"),
                            mapper("paramComp", "0.904", "0.904"),
                            mapper("paramComp", "0.904", "0.904"),
                            mapper("paramComp", "0.473", "0.305", ATTACK_B))),
        ("release", per_mode("105.000", "105.000", "5.290", "105.000", "105.000", "105.000")),
        ("pf_release", per_mode("2.021", "45.904", "4.893", "2.021", "2.021", "2.021")),
        ("threshold", per_mode(mapper("paramComp", "0.000", "-30.967", "0.7481222578148179"),
                               mapper("paramComp", "0.000", "-16.560", "0.3362790645388908"),
                               mapper("paramComp", "0.000", "-23.613", "0.7629720007580022"),
                               mapper("paramComp", "0.000", "-15.171"),
                               mapper("paramComp", "0.000", "0.000"),
                               mapper("paramComp", "0.000", "-30.264", "0.5137475504437122"))),
        ("ratio", per_mode("3.195", "3.195", "6.000", "3.195", "3.195", "3.195")),
        ("knee", per_mode("5.53", "5.53", "0.00", "5.53", "5.53", "5.53")),
        ("gain", per_mode(mapper("paramComp", "0.000", "+14.639", "0.8678951188095589"),
                          mapper("paramComp", "0.000", "+14.094", "0.6138426541080808"),
                          mapper("paramComp", "0.000", "+13.004", "1.14887272071861"),
                          mapper("paramComp", "0.000", "+23.708", "0.8399100328183223"),
                          mapper("paramComp", "+11.772", "+11.772"),
                          mapper("paramComp", "0.000", "+16.354", "0.7120799652051147"))),
        ("mix", per_mode(mapper("paramComp", "1.000", "1.000"),
                         mapper("paramComp", "1.000", "1.000"),
                         mapper("paramComp", "1.000", "1.000"),
                         mapper("paramComp", "0.000", "0.207", "0.3141842164674064"),
                         mapper("paramComp", "0.000", "0.000"),
                         mapper("paramComp", "1.000", "1.000")))]),
    ("compMeterMultiplier", [("outputType", "A * B")]),
    ("compMeter", [
        ("calcMode", "Peak"), ("rmsWindow", "10"), ("scaleMode", "Decibel"), ("min", "+0.10"),
        ("max", per_mode("+20.00", "+20.00", "+20.00", "+16.00", "+20.00", "+20.00")),
        ("skew", per_mode("0.600", "0.650", "0.700", "0.669", "0.550", "0.632")),
        ("attack", per_mode("3.908", "16.000", "5.000", "0.732", "0.308", "75.569")),
        ("hold", per_mode("83.000", "40.000", "50.000", "11.141", "20.997", "141.163")),
        ("release", per_mode("164.612", "90.000", "60.000", "30.000", "70.000", "246.234"))]),
    ("sidechainCompressor", [
        ("sidechainDebug", "Off"),
        ("attack", per_mode("0.237", "0.107", "0.041", "0.896", "0.457", "0.054")),
        ("release", per_mode("8.176", "12.124", "8.901", "100.302", "12.124", "49.404")),
        ("pf_release", per_mode("4.839", "4.839", "1.649", "2.128", "82.178", "0.627")),
        ("threshold", per_mode(mapper("paramSidechainAmount", "-39.327", "-27.264", "0.5552948932997596"),
                               mapper("paramSidechainAmount", "-39.708", "-23.335"),
                               mapper("paramSidechainAmount", "-37.670", "-22.718"),
                               mapper("paramSidechainAmount", "-42.315", "-20.845", "0.784046698649931"),
                               mapper("paramSidechainAmount", "-40.963", "-19.293"),
                               mapper("paramSidechainAmount", "-39.516", "-20.890"))),
        ("ratio", per_mode(mapper("paramSidechainAmount", "12.380", "8.170"),
                           "5.268", "7.348", "4.155", "8.444", "10.175")),
        ("knee", per_mode("0.00", "42.04", "14.17", "0.00", "0.00", "0.00")),
        ("gain", "0.000"),
        ("mix", "1.000")]),
    ("sidechainInputGain", [("gain", mapper("paramSidechainAmount", MINUS_INFINITY, "+3.00", "0.5084656598721961"))]),
    ("sidechainInputMeter", [
        ("calcMode", "Peak"), ("rmsWindow", "10"), ("scaleMode", "Decibel"), ("min", "-50"), ("max", "0"),
        ("skew", "1"), ("attack", "0"), ("hold", "100"), ("release", "60")]),
    ("sidechainGRMeter", [
        ("calcMode", "Peak"), ("rmsWindow", "10"), ("scaleMode", "Decibel"), ("min", "0"), ("max", "+24"),
        ("skew", "1"), ("attack", "0"), ("hold", "100"), ("release", "60")]),
    ("TransientModule.graph", [("fadeTime", "1.0")]),
    ("transientShaper", [
        ("paramFastAttack", "0.01"), ("paramFastRelease", "16"), ("paramSlowAttack", "9.99999"),
        ("paramSlowRelease", "43"), ("paramDetectionThreshold", "+10.00"),
        ("paramAttackGain", mapper("paramTransient", "-10.00", "+16.00", "1.546430702722709")),
        ("paramAttackSpeed", mapper("paramTransientShape", "48.05117", "21.47396")),
        ("paramSustainGain", mapper("paramTransient", "+12.00", "-9.23", "0.7327055412879214")),
        ("paramSustainSpeed", mapper("paramTransientShape", "508.57593", "5.97921", "1.294042266760308")),
        ("paramSmoothing", mapper("paramTransient", "0.37", "1.21"))]),
    ("transientDisplayParams", [
        ("paramEnvTime", mapper("paramTransientShape", "0.25", "0.30")),
        ("paramScaleType", "Decibel"),
        ("paramAutoGainRange", "Off"),
        ("paramGainMin", mapper("pow (-0.5 + paramTransient, 2) * 4", "-6.0", "-8.0")),
        ("paramGainMax", mapper("pow (-0.5 + paramTransient, 2) * 4", "6.0", "12.0")),
        ("paramGainSkew", "1.00"),
        ("paramLineWidth", "2.0"),
        ("paramCircleRadius", "3.0"),
        ("paramCircleOpacity", mapper("pow (-0.5 + paramTransient, 2) * 6", "0.00", "1.00", "0.25")),
        ("paramShowDebugBounds", "Off"),
        ("paramShowDebugCircle", "Off")]),
]


def attribute(text):
    # The infinity reference is written as it is; everything else is plain text that needs escaping.
    if text == MINUS_INFINITY:
        return text
    return text.replace("&", "&amp;").replace("<", "&lt;").replace('"', "&quot;")


def parameter_line(parameter, setting):
    if isinstance(setting, tuple) and setting[0] == "mapper":
        _, source, lo, hi, skew = setting
        return ('    <Parameter id="%s">\n      <ConfigurableParamMapper sourceId="%s" min="%s" max="%s" skew="%s"'
                ' symmetricSkew="0"/>\n    </Parameter>\n'
                % (parameter, attribute(source), attribute(lo), attribute(hi), skew))
    return '    <Parameter id="%s" value="%s"/>\n' % (parameter, attribute(setting))


def document(mode_index):
    out = ['<?xml version="1.0" encoding="UTF-8"?>\n', '<BackgroundPreset tag="Dynamics">\n']
    for node, parameters in NODES:
        out.append('  <Processor name="%s">\n' % attribute(node))
        for parameter, setting in parameters:
            if isinstance(setting, tuple) and setting[0] == "per_mode":
                setting = setting[1][mode_index]
            out.append(parameter_line(parameter, setting))
        out.append('  </Processor>\n')
    out.append('</BackgroundPreset>\n')
    return "".join(out)


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "resources", "pro")
    for index, mode in enumerate(MODES):
        with open(os.path.join(folder, "KorvoPro_Dyn_%s.xml" % mode), "w", encoding="utf-8") as f:
            f.write(document(index))


if __name__ == "__main__":
    main()
