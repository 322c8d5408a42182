#pragma once

#include "modules/CompressorModule.h"
#include "ui/DraggableParamValue.h"
#include "ui/SpriteSlider.h"
#include "ui/VolumeMeters.h"

#include <array>

class TargetedUndoManagerReference;

/** The compressor's controls, as Korvo Comp's editor and Korvo Pro's Dynamics panel show them: the
    Comp and Color knobs, the Sidechain Amount read-out, and each channel's bar of the compressor's
    reduction, of the key's level and of the ducking's reduction. An editor derives from it to have
    them as members of its own, and places them itself. */
struct CompressorControls
{
    SpriteKnob compAmountKnob;
    SpriteKnob compColorKnob;
    DraggableParamValue sidechainValue;
    std::array<SimpleVolumeMeter, 2> compGRMeter;
    std::array<SimpleVolumeMeter, 2> sidechainInMeter;
    std::array<SimpleVolumeMeter, 2> sidechainGRMeter;

    /** Binds the knobs and the read-out, whose text is `sidechainPoints` high, to the module's
        parameters, and the bars to its meters. */
    void bindCompressorControls (CompressorModule& module, TargetedUndoManagerReference* undo, float sidechainPoints);
};
