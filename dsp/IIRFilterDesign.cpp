/*
 * Turns a filter type, sample rate, cutoff, order, Q and gain factor into a design: a list of
 * biquad sections normalised so that a0 is 1. makeDesignInto clamps the frequency and gain, then
 * picks the sections: bilinear-transform first- and second-order sections, cookbook peaks, shelves
 * or passes, or Butterworth sections with one Q per pole pair. makeDesign wraps the result in a
 * shared design. getResponse and getMagnitude evaluate the sections on the unit circle.
 * getTypeName and getEnablementMask report each type's name and which controls it uses.
 */
#include "dsp/IIRFilter.h"

#include <algorithm>
#include <cmath>

namespace kwfx
{
namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

/** Section from unnormalised coefficients (b0, b1, b2, a0, a1, a2). */
IIRFilter::Section normalised (double b0, double b1, double b2, double a0, double a1, double a2)
{
    // The leading 2 is the section order. Every coefficient is divided by a0, so the processing
    // loops never multiply by it.
    return {2, b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// The bilinear-transform sections, prewarped so that the response at f is exactly the analog
// prototype's at its corner.
IIRFilter::Section firstOrderLowPass (double f, double fs)
{
    const auto n = std::tan (pi * f / fs);
    // At f = fs/4, n = tan(pi/4) = 1, giving b0 = b1 = 0.5 and a1 = 0: the average of the current
    // and previous inputs.
    auto section = normalised (n, n, 0.0, n + 1.0, n - 1.0, 0.0);
    section.order = 1;
    return section;
}

IIRFilter::Section firstOrderHighPass (double f, double fs)
{
    const auto n = std::tan (pi * f / fs);
    auto section = normalised (1.0, -1.0, 0.0, n + 1.0, n - 1.0, 0.0);
    section.order = 1;
    return section;
}

IIRFilter::Section secondOrderLowPass (double f, double fs, double q)
{
    // Here n is the cotangent of pi f / fs. At f = fs/4 with q = 0.7071, c1 = 1/3.414 = 0.2929, a1
    // = 0 and a2 = 0.1716. At DC both the numerator and the denominator sum to 4c1, so the gain is
    // exactly 1.
    const auto n = 1.0 / std::tan (pi * f / fs);
    const auto c1 = 1.0 / (1.0 + n / q + n * n);
    return {2, c1, 2.0 * c1, c1, 2.0 * c1 * (1.0 - n * n), c1 * (1.0 - n / q + n * n)};
}

IIRFilter::Section secondOrderHighPass (double f, double fs, double q)
{
    // At Nyquist, where z = -1, both the numerator and the denominator come to 4c1, so the gain
    // there is 1.
    const auto n = std::tan (pi * f / fs);
    const auto c1 = 1.0 / (1.0 + n / q + n * n);
    return {2, c1, -2.0 * c1, c1, 2.0 * c1 * (n * n - 1.0), c1 * (1.0 - n / q + n * n)};
}

// The cookbook sections.
IIRFilter::Section peakSection (double f, double fs, double q, double gainFactor)
{
    // a is the square root of the linear gain factor. A gain factor of 1 gives a = 1, and the
    // numerator then equals the denominator exactly, producing the identity section that setDesign
    // leaves out.
    const auto a = std::sqrt (gainFactor);
    const auto w = 2.0 * pi * f / fs;
    const auto alpha = std::sin (w) / (2.0 * q);
    const auto c2 = -2.0 * std::cos (w);
    return normalised (1.0 + alpha * a, c2, 1.0 - alpha * a, 1.0 + alpha / a, c2, 1.0 - alpha / a);
}

IIRFilter::Section lowShelfSection (double f, double fs, double q, double gainFactor)
{
    const auto a = std::sqrt (gainFactor);
    const auto w = 2.0 * pi * f / fs;
    const auto cosW = std::cos (w);
    // With a = 1 the numerator and the denominator both come to 2 + beta, -4cos(w) and 2 - beta,
    // so a 0 dB shelf is also an exact identity.
    const auto beta = std::sin (w) * std::sqrt (a) / q;
    const auto aMinus1CosW = (a - 1.0) * cosW;
    return normalised (a * ((a + 1.0) - aMinus1CosW + beta), a * 2.0 * ((a - 1.0) - (a + 1.0) * cosW),
                       a * ((a + 1.0) - aMinus1CosW - beta), (a + 1.0) + aMinus1CosW + beta,
                       -2.0 * ((a - 1.0) + (a + 1.0) * cosW), (a + 1.0) + aMinus1CosW - beta);
}

IIRFilter::Section highShelfSection (double f, double fs, double q, double gainFactor)
{
    const auto a = std::sqrt (gainFactor);
    const auto w = 2.0 * pi * f / fs;
    const auto cosW = std::cos (w);
    const auto beta = std::sin (w) * std::sqrt (a) / q;
    const auto aMinus1CosW = (a - 1.0) * cosW;
    return normalised (a * ((a + 1.0) + aMinus1CosW + beta), a * -2.0 * ((a - 1.0) + (a + 1.0) * cosW),
                       a * ((a + 1.0) + aMinus1CosW - beta), (a + 1.0) - aMinus1CosW + beta,
                       2.0 * ((a - 1.0) - (a + 1.0) * cosW), (a + 1.0) - aMinus1CosW - beta);
}

IIRFilter::Section rbjPassSection (bool highPass, double f, double fs, double q)
{
    const auto w = 2.0 * pi * f / fs;
    const auto cosW = std::cos (w);
    const auto alpha = std::sin (w) / (2.0 * q);
    // The numerator is zero at DC for the high pass (b0 + b1 + b2 = 0) and zero at Nyquist for the
    // low pass.
    const auto b0 = highPass ? (1.0 + cosW) / 2.0 : (1.0 - cosW) / 2.0;
    const auto b1 = highPass ? -(1.0 + cosW) : 1.0 - cosW;
    return normalised (b0, b1, b0, 1.0 + alpha, -2.0 * cosW, 1.0 - alpha);
}

/** The smallest gain factor a peak or shelf is designed with: silence would divide by zero. */
constexpr double minimumGainFactor = 1.0e-15;
} // namespace

//==============================================================================
juce::String IIRFilter::getTypeName (int type)
{
    static const char* const names[] = {"Peak",
                                        "Low Pass",
                                        "High Pass",
                                        "Low Pass Butterworth",
                                        "High Pass Butterworth",
                                        "Low Shelf",
                                        "High Shelf",
                                        "Low Pass RBJ Cookbook",
                                        "High Pass RBJ Cookbook"};

    return juce::isPositiveAndBelow (type, numFilterTypes) ? juce::String (names[type]) : juce::String ("???");
}

int IIRFilter::getEnablementMask (int type)
{
    switch (type)
    {
    case peak:
    case lowShelf:
    case highShelf:
        return usesCutoff | usesQ | usesGain;
    case lowPass:
    case highPass:
    case lowPassRBJCookbook:
    case highPassRBJCookbook:
        return usesCutoff | usesSlope | usesQ;
    case lowPassButterworth:
    case highPassButterworth:
        // No Q is offered for the Butterworth types because makeDesignInto computes each section's
        // Q from the order.
        return usesCutoff | usesSlope;
    default:
        return usesCutoff;
    }
}

std::complex<double> IIRFilter::Section::getResponse (double radiansPerSample) const noexcept
{
    // z1 is e^(-jw), so this is H evaluated at z = e^(jw). At w = 0, z1 = 1 and the result is the
    // DC gain (b0 + b1 + b2) / (1 + a1 + a2).
    const auto z1 = std::polar (1.0, -radiansPerSample);
    const auto z2 = z1 * z1;
    return (b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2);
}

double IIRFilter::Design::getMagnitude (double frequency) const noexcept
{
    // Converts hertz to radians per sample: f = fs/2 gives pi.
    const auto w = 2.0 * pi * frequency / sampleRate;
    auto magnitude = 1.0;

    // The sections are in series, so their magnitudes multiply. An empty design gives 1.
    for (const auto& section : sections)
        magnitude *= std::abs (section.getResponse (w));

    return magnitude;
}

std::shared_ptr<const IIRFilter::Design> IIRFilter::makeDesign (int type, double sampleRate, float cutoff, int order,
                                                                float q, float gainFactor)
{
    auto design = std::make_shared<Design>();
    makeDesignInto (*design, type, sampleRate, cutoff, order, q, gainFactor);
    return design;
}

void IIRFilter::makeDesignInto (Design& design, int type, double sampleRate, float cutoff, int order, float q,
                                float gainFactor) noexcept
{
    design.type = type;
    design.sampleRate = sampleRate;
    design.requestedFrequency = cutoff;

    const auto fs = sampleRate;
    // The cutoff is limited to maximumDesignFrequencyRatio times fs before any formula sees it; at
    // f = fs/2, tan(pi f / fs) would be infinite.
    auto f = std::min (static_cast<double> (cutoff), maximumDesignFrequencyRatio * fs);
    const auto qValue = static_cast<double> (q);
    const auto g = std::max (static_cast<double> (gainFactor), minimumGainFactor);
    auto& sections = design.sections;
    sections.clear();

    switch (type)
    {
    case peak:
    case lowShelf:
    case highShelf:
        // The lower frequency limit applies to peaks and shelves only.
        f = std::max (f, static_cast<double> (minimumShelfAndPeakFrequency));
        sections.push_back (type == peak       ? peakSection (f, fs, qValue, g)
                            : type == lowShelf ? lowShelfSection (f, fs, qValue, g)
                                               : highShelfSection (f, fs, qValue, g));
        break;

    case lowPass:
    case highPass:
        // An odd order adds one first-order section, then order / 2 second-order sections that all
        // share qValue. Order 5 gives one first-order and two second-order sections.
        if (order % 2 == 1)
            sections.push_back (type == lowPass ? firstOrderLowPass (f, fs) : firstOrderHighPass (f, fs));

        for (int i = 0; i < order / 2; ++i)
            sections.push_back (type == lowPass ? secondOrderLowPass (f, fs, qValue)
                                                : secondOrderHighPass (f, fs, qValue));
        break;

    case lowPassButterworth:
    case highPassButterworth:
    {
        const auto isLow = type == lowPassButterworth;

        // The Butterworth poles of order n pair up into sections of Q = 1 / (2 cos(theta)): theta
        // = k pi / n (k = 1 .. n/2) beside the real pole of an odd order, (2k - 1) pi / (2n) for
        // an even one.
        if (order % 2 == 1)
        {
            sections.push_back (isLow ? firstOrderLowPass (f, fs) : firstOrderHighPass (f, fs));

            for (int i = 0; i < order / 2; ++i)
            {
                // Order 3 gives theta = pi/3, cos = 0.5, so Q = 1.
                const auto sectionQ = 1.0 / (2.0 * std::cos ((i + 1.0) * pi / order));
                sections.push_back (isLow ? secondOrderLowPass (f, fs, sectionQ)
                                          : secondOrderHighPass (f, fs, sectionQ));
            }
        }
        else
        {
            for (int i = 0; i < order / 2; ++i)
            {
                // Order 4 gives theta = pi/8 and 3pi/8, so Q = 0.5412 and 1.3066. Order 2 gives a
                // single section with Q = 0.7071.
                const auto sectionQ = 1.0 / (2.0 * std::cos ((2.0 * i + 1.0) * pi / (order * 2.0)));
                sections.push_back (isLow ? secondOrderLowPass (f, fs, sectionQ)
                                          : secondOrderHighPass (f, fs, sectionQ));
            }
        }
        break;
    }

    case lowPassRBJCookbook:
    case highPassRBJCookbook:
        // No first-order section: slope 18 filters like slope 12, and slope 6 not at all.
        {
            // One section is computed and repeated: order 4 gives two identical sections, which
            // squares the response.
            const auto section = rbjPassSection (type == highPassRBJCookbook, f, fs, qValue);

            for (int i = 0; i < order / 2; ++i)
                sections.push_back (section);
            break;
        }

    default:
        // An unknown type leaves no sections, and such a design passes its input unchanged.
        break;
    }

    // designFrequency records the frequency actually used, after clamping, while
    // requestedFrequency keeps the cutoff as it was asked for.
    design.designFrequency = f;
}
} // namespace kwfx
