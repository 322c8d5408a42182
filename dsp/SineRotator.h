#pragma once

#include <cmath>

namespace kwfx
{
/** sin and cos of a phase that grows by a fixed step each sample, by rotating a unit phasor: two
    multiplies and an add each instead of a library sine. Callers seed it from their exactly
    accumulated phase at least every reseedInterval samples, which keeps the rotation's rounding
    drift near 1e-13, far inside the 1e-5 the modulation nodes allow. */
class SineRotator
{
public:
    static constexpr int reseedInterval = 1024;

    /** cos and sin of a step, worked out again only when the step changes: a node keeps one per
        LFO, since the library calls cost more than a short block's rotations. */
    struct Step
    {
        double step = 0.0, cosine = 1.0, sine = 0.0;

        void set (double newStep) noexcept
        {
            // The same bits give the same sine and cosine; a change of sign alone is a change.
            if (newStep == step && std::signbit (newStep) == std::signbit (step))
                return;

            step = newStep;
            cosine = std::cos (newStep);
            sine = std::sin (newStep);
        }
    };

    void seed (double phase, double step) noexcept
    {
        Step rotation;
        rotation.set (step);
        seed (phase, rotation);
    }

    void seed (double phase, const Step& step) noexcept
    {
        cosine = std::cos (phase);
        sine = std::sin (phase);
        stepCosine = step.cosine;
        stepSine = step.sine;
    }

    double sin() const noexcept { return sine; }
    double cos() const noexcept { return cosine; }

    /** sin (phase + offset) from cos and sin of the offset. */
    double sinShifted (double offsetCosine, double offsetSine) const noexcept
    {
        return sine * offsetCosine + cosine * offsetSine;
    }

    void advance() noexcept
    {
        const auto nextCosine = cosine * stepCosine - sine * stepSine;
        sine = sine * stepCosine + cosine * stepSine;
        cosine = nextCosine;
    }

private:
    double cosine = 1.0, sine = 0.0, stepCosine = 1.0, stepSine = 0.0;
};
} // namespace kwfx
