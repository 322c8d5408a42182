#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

struct PFFFT_Setup;

namespace kwconv
{
/** A sample buffer whose data start is aligned to 64 bytes (what SIMD loads and PFFFT want), with
    room for a whole number of four-sample vectors. */
template <typename T> class AlignedBuffer
{
public:
    static constexpr std::size_t alignment = 64;

    AlignedBuffer() = default;
    explicit AlignedBuffer (int initialSize) { resize (initialSize); }
    ~AlignedBuffer() { std::free (storage); }

    AlignedBuffer (AlignedBuffer&& other) noexcept
        : storage (std::exchange (other.storage, nullptr)), numSamples (std::exchange (other.numSamples, 0)),
          capacity (std::exchange (other.capacity, 0))
    {
    }

    AlignedBuffer& operator= (AlignedBuffer&& other) noexcept
    {
        std::swap (storage, other.storage);
        std::swap (numSamples, other.numSamples);
        std::swap (capacity, other.capacity);
        return *this;
    }

    /** A different capacity frees and reallocates; the contents are then undefined until cleared.
        The same capacity keeps the storage and its contents. */
    void resize (int newNumSamples)
    {
        newNumSamples = std::max (0, newNumSamples);
        const auto newCapacity = (newNumSamples + 3) & ~3;

        if (newCapacity != capacity)
        {
            std::free (storage);
            storage = nullptr;
            capacity = 0;

            if (newCapacity > 0)
            {
                // aligned_alloc wants a size that is a multiple of the alignment.
                const auto bytes =
                    (static_cast<std::size_t> (newCapacity) * sizeof (T) + alignment - 1) / alignment * alignment;
                storage = static_cast<T*> (std::aligned_alloc (alignment, bytes));

                if (storage == nullptr)
                    throw std::bad_alloc();

                capacity = newCapacity;
            }
        }

        numSamples = newNumSamples;
    }

    /** Zeroes the whole capacity. */
    void clear() noexcept
    {
        if (storage != nullptr)
            std::memset (storage, 0, sizeof (T) * static_cast<std::size_t> (capacity));
    }

    int size() const noexcept { return numSamples; }
    int getCapacity() const noexcept { return capacity; }
    T* data() noexcept { return storage; }
    const T* data() const noexcept { return storage; }
    T& operator[] (int i) noexcept { return storage[i]; }
    const T& operator[] (int i) const noexcept { return storage[i]; }

private:
    T* storage = nullptr;
    int numSamples = 0;
    int capacity = 0;

    JUCE_DECLARE_NON_COPYABLE (AlignedBuffer)
};

/** The PFFFT set-ups of every supported real transform (32 to 65536 points), created once and
    shared read-only by every analyser of every plug-in instance in the process. */
class FFTEngine_pffft_Setups : private juce::DeletedAtShutdown
{
public:
    static constexpr int minOrder = 5;
    static constexpr int maxOrder = 16;

    ~FFTEngine_pffft_Setups() override;

    /** The set-up of a real transform of 2^order points; null for an order outside 5 to 16. */
    PFFFT_Setup* get (int order) const noexcept;

    /** The twiddles e^{-2 pi i k / N}, k = 0 .. N/4 - 1, that join the two half transforms of
        N = 2^order points: the real parts, then the imaginary parts. Null for an order outside 6 to 16. */
    const float* getJoinTwiddles (int order) const noexcept;

    JUCE_DECLARE_SINGLETON (FFTEngine_pffft_Setups, false)

private:
    FFTEngine_pffft_Setups();

    PFFFT_Setup* setups[maxOrder - minOrder + 1] = {};
    std::vector<float> joinTwiddles[maxOrder - minOrder + 1];

    JUCE_DECLARE_NON_COPYABLE (FFTEngine_pffft_Setups)
};

/** Forward real transforms of 2^order points on the shared set-ups, with a scratch buffer of its
    own (so engines never share mutable state). */
class FFTEngine_pffft
{
public:
    FFTEngine_pffft();

    /** Sizes the scratch space for every order up to this one, so that no later transform of that
        size or smaller allocates (transforms run on the audio thread). */
    void prepare (int largestOrder);

    /** Unscaled forward transform of the first N = 2^order samples, in PFFFT's internal order.
        An input whose every sample lies below single-precision epsilon in magnitude gives N zeros
        without a transform. Input and output may be the same buffer. An order outside 5 to 16 or
        a buffer smaller than N does nothing. The analyser transforms in halves; the FFT tests take
        this whole transform as their reference. */
    void doForwardTransform (int order, const AlignedBuffer<float>& input, AlignedBuffer<float>& output);

    /** N/2 + 1 amplitudes of a transform's output: entry 0 and entry N/2 are the signed real parts
        of bins 0 and N/2, entry k the magnitude of bin k. Unscaled. With doForwardTransform, the
        FFT tests' reference. */
    void getFreqAmplitude (int order, const AlignedBuffer<float>& spectrum, AlignedBuffer<float>& amplitudes);

    /** A frame of N = 2^order points analysed in steps of about half a transform each, for a caller
        that spreads the work over several blocks: splitFrame() windows the samples and parts the
        even ones from the odd ones, transformHalf() gives each half its real transform of N/2
        points, and joinHalves() joins the two spectra into the frame's amplitudes. The halves lie
        side by side in one buffer of N samples. Returns false, splitting nothing usable, when every
        windowed sample lies below single-precision epsilon in magnitude: a silent frame, whose
        amplitudes are all zero without a transform. An order outside 6 to 16 or a buffer smaller
        than N returns false too. */
    bool splitFrame (int order, const float* samples, const float* window, AlignedBuffer<float>& halves) noexcept;

    /** The real transform of one half of a split frame (0 the even samples, 1 the odd ones), in place;
        it allocates only for an order larger than prepare() was given. */
    void transformHalf (int order, int half, AlignedBuffer<float>& halves);

    /** The N/2 + 1 amplitudes |X_k| of a split frame whose halves are both transformed, unscaled and
        never negative. */
    void joinHalves (int order, const AlignedBuffer<float>& halves, AlignedBuffer<float>& amplitudes) const noexcept;

    /** True when every one of the first numSamples samples lies below single-precision epsilon
        in magnitude. Public for the FFT tests of the silence test. */
    static bool isSilent (const float* samples, int numSamples) noexcept;

private:
    void growScratch (int numSamples);

    FFTEngine_pffft_Setups* setups = nullptr;
    AlignedBuffer<float> scratch;
};
} // namespace kwconv
