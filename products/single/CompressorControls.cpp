#include "products/single/CompressorControls.h"

#include "editor/ControlLooks.h"

void CompressorControls::bindCompressorControls (CompressorModule& module, TargetedUndoManagerReference* undo,
                                                 float sidechainPoints)
{
    compAmountKnob.setParameter (module.paramComp, undo);
    compColorKnob.setParameter (module.paramCompColor, undo);
    sidechainValue.setParameter (module.paramSidechainAmount, undo);
    ControlLooks::setReadOutLook (sidechainValue, sidechainPoints, juce::Justification::centred);

    // The compressor's reduction grows down from the top edge, the key's level right from the left
    // edge, the ducking's reduction left from the right edge.
    constexpr int growsDown = 2, growsRight = 0, growsLeft = 1;
    struct MeterRow
    {
        std::array<SimpleVolumeMeter, 2>& bars;
        int direction;
        kwfx::VolumeMeter* node;
    };
    const MeterRow meters[] = {
        {compGRMeter, growsDown, module.reductionMeter},
        {sidechainInMeter, growsRight, module.sidechainInputMeter},
        {sidechainGRMeter, growsLeft, module.sidechainGRMeter},
    };
    for (const auto& row : meters)
        for (int channel = 0; channel < 2; ++channel)
        {
            auto& bar = row.bars[static_cast<size_t> (channel)];
            bar.setDirection (0, row.direction);
            bar.setMeter (0, row.node, channel);
        }
}
