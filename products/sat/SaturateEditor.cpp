#include "products/sat/SaturateEditor.h"

namespace
{
/** Bar directions of the meter group. */
constexpr int hangsFromTop = 2, risesFromBottom = 3;
} // namespace

void SaturateEditor::initUI_pregen()
{
    IndividualPluginEditor<SaturateProcessor>::initUI_pregen();

    saturationSlider.setParameter (processor.saturateModule.paramSaturation, &undoManagerReference);
    satCharacterSlider.setParameter (processor.saturateModule.paramSaturationCharacter, &undoManagerReference);

    disableWhileBypassed ({&saturationSlider}, 0, saturationBypassedColumn);
    disableWhileBypassed ({&satCharacterSlider});
}

void SaturateEditor::initUI_postgen()
{
    IndividualPluginEditor<SaturateProcessor>::initUI_postgen();

    // As the sheets are drawn: the saturation thumb 104 x 46 travelling 4 to 208; the character
    // thumb 31 x 17 travelling 0 to 109, grown to span the slider.
    saturationSlider.setThumbGeometry (4, 208, 104, 46);
    satCharacterSlider.setThumbSpanningSlider (109, 31, 17);

    // Each channel's reduction bar stands beside its input bar.
    const struct
    {
        int bar;
        kwfx::VolumeMeter* node;
        int channel, direction;
    } bars[] = {
        {0, processor.saturateModule.satInputMeter, 0, risesFromBottom},
        {2, processor.saturateModule.saturationMeter, 0, hangsFromTop},
        {1, processor.saturateModule.satInputMeter, 1, risesFromBottom},
        {3, processor.saturateModule.saturationMeter, 1, hangsFromTop},
    };
    for (const auto& bar : bars)
    {
        meters.setMeter (bar.bar, bar.node, bar.channel);
        meters.setDirection (bar.bar, bar.direction);
    }
    meters.fitBoundsToMeters();

    // Over the trims and their fields, under the level bars and everything the layout put after them.
    meters.setVisible (true);
    addChildComponent (meters, getIndexOfChildComponent (&inputMeter[0]));
}
