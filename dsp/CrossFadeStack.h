#pragma once

#include "dsp/WideVectors.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#if KORVO_SSE2
#include <emmintrin.h>
#define KORVO_CROSSFADE_SSE 1
#else
#define KORVO_CROSSFADE_SSE 0
#endif

#if KORVO_CROSSFADE_SSE && KORVO_WIDE_VECTORS
#include <immintrin.h>
#define KORVO_CROSSFADE_WIDE 1
#else
#define KORVO_CROSSFADE_WIDE 0
#endif

namespace kwfx
{
/** A stack's own lock, left out for a caller that holds the writers' lock of a stack whose every
    block is processed under it (processUnderWritersLock), which then orders every use already. */
class ScopedStackLock
{
public:
    ScopedStackLock (const juce::CriticalSection& stackLock, bool underWritersLock) noexcept
        : held (underWritersLock ? nullptr : &stackLock)
    {
        if (held != nullptr)
            held->enter();
    }

    ~ScopedStackLock()
    {
        if (held != nullptr)
            held->exit();
    }

private:
    const juce::CriticalSection* held;
    JUCE_DECLARE_NON_COPYABLE (ScopedStackLock)
};

/** Changes a processing setting while audio runs without a click: each new setting is a fresh
    instance of T pushed onto the stack, faded in linearly over the older ones, which are dropped
    once their successor is fully in.

    What T provides:
    - prepare (const juce::dsp::ProcessSpec&)
    - reset(), which clears its signal state
    - process (const float* const* input, float* const* output, int numSamples) on two channels;
      input and output may be the same channels.
    - optionally passesInputUnchanged() const, true while process would copy its input bit for bit
      and change nothing else: a fade then mixes the input itself instead of a copy.
    - optionally a constant maximumSideBySide and a static processSideBySide (T* const* instances,
      float* const* const* outputs, int count, const float* const* input, int numSamples), which
      does for each of up to maximumSideBySide instances what instances[k]->process (input,
      outputs[k], numSamples) does, bit for bit: the fading instances then run in groups.

    Every operation takes the stack's own recursive lock; callers that also hold the audio lock take
    that one first. processUnderWritersLock() leaves it out while no fade runs, and always for a
    stack that recycles.

    process() and reset() run on the audio thread and never allocate or free: an instance that has
    faded out, or that a reset drops, is retired into storage reserved by push() and freed by the
    next push() or prepare(), outside the lock. Blocks longer than the prepared
    size are processed in pieces of that size.

    A stack that recycles (reserveInstances) owns a fixed number of instances made ahead: a change
    takes a spare and sets it up (pushSpare), and an instance leaving the stack goes back among the
    spares, so that a change made on the audio thread allocates and frees nothing either. */
template <typename T> class CrossFadeStack
{
public:
    static constexpr double defaultFadeTime = 0.01; // seconds

    CrossFadeStack() { setFadeTime (defaultFadeTime); }

    /** Running fades continue at the new step. */
    void setFadeTime (double seconds)
    {
        const juce::ScopedLock sl (lock);
        fadeTime = seconds;

        if (prepared)
            updateFadeStep();
    }

    void prepare (const juce::dsp::ProcessSpec& newSpec)
    {
        releaseRetired();
        const juce::ScopedLock sl (lock);
        spec = {newSpec.sampleRate, newSpec.maximumBlockSize, 2};
        prepared = true;
        updateFadeStep();

        // Sized here so that blocks up to the announced length never allocate.
        const auto blockSize = static_cast<int> (spec.maximumBlockSize);
        inputBuffer.setSize (2, blockSize, false, false, true);
        scratchBuffer.setSize (numScratchChannels, blockSize, false, false, true);

        if (!instances.empty())
            instances.front()->prepare (spec);

        reset();

        for (auto& spare : spares)
            spare->prepare (spec);
    }

    /** Makes the stack recycle `capacity` instances in all: the spares are made here by `make`
        (and prepared here if the stack is). Call it before the first push, off the audio thread. */
    template <typename Make> void reserveInstances (int capacity, Make&& make)
    {
        const juce::ScopedLock sl (lock);
        jassert (instances.empty() && capacity >= 1);
        const auto total = static_cast<size_t> (std::max (1, capacity));
        instances.reserve (total);
        fadePositions.reserve (total);
        spares.reserve (total);

        while (spares.size() < total)
        {
            spares.push_back (make());

            if (prepared)
                spares.back()->prepare (spec);
        }

        recycling = true;
    }

    /** push() for a stack that recycles: `configure` sets up a spare (which it leaves as a fresh
        instance would be) and the spare goes on the stack as push() would put it there. An
        instance never heard since the last push is set up again in place instead. Allocates and
        frees nothing; false, with nothing changed, while every instance is in use. */
    template <typename Configure> bool pushSpare (Configure&& configure)
    {
        const juce::ScopedLock sl (lock);
        return pushSpareWithLockHeld (std::forward<Configure> (configure));
    }

    /** pushSpare() for a caller that holds the stack's lock, or the lock every push, reset,
        prepare and fade time is made under where every block of the stack is processed under it
        too (processUnderWritersLock). */
    template <typename Configure> bool pushSpareWithLockHeld (Configure&& configure)
    {
        jassert (recycling);

        if (!instances.empty() && !processedSincePush)
        {
            configure (*instances.front());
            return true;
        }

        if (spares.empty())
            return false;

        auto instance = std::move (spares.back());
        spares.pop_back();
        configure (*instance);

        if (!instances.empty())
            fadePositions.insert (fadePositions.begin(), 0.0f);

        instances.insert (instances.begin(), std::move (instance));
        processedSincePush = false;
        return true;
    }

    /** For a caller holding the stack's lock: takes back the newest instance while no block has
        heard it since it was pushed over an older one, leaving the stack as it was before that push
        (a recycling stack keeps the instance as a spare). False, with nothing changed, otherwise. */
    bool withdrawUnheardWithLockHeld()
    {
        if (processedSincePush || instances.size() < 2)
            return false;

        retire (0);
        fadePositions.erase (fadePositions.begin());
        // Pushed over an older instance, so a block had heard that one.
        processedSincePush = true;
        return true;
    }

    /** Takes an instance already prepared with the stack's spec (getPreparedSpecUnderWritersLock) if
        the stack is prepared. Any number of pushes between two blocks costs one crossfade, to the
        last instance pushed. The nodes hand over through pushSpare; the delay line tests push
        instances of their own. */
    void push (std::unique_ptr<T> instance)
    {
        jassert (!recycling);
        releaseRetired();
        std::unique_ptr<T> replaced;
        const juce::ScopedLock sl (lock);

        // Room for every instance alive after this push to be retired before the next one.
        retired.reserve (retired.size() + instances.size() + 1);
        fadePositions.reserve (instances.size() + 1);

        if (instances.empty())
        {
            instances.push_back (std::move (instance));
        }
        else if (processedSincePush)
        {
            instances.insert (instances.begin(), std::move (instance));
            fadePositions.insert (fadePositions.begin(), 0.0f);
        }
        else
        {
            // Never heard: replaced without a fade (and freed once the lock is released).
            replaced = std::move (instances.front());
            instances.front() = std::move (instance);
        }

        processedSincePush = false;
    }

    /** Keeps only the newest instance, clears its state and forgets running fades. */
    void reset()
    {
        const juce::ScopedLock sl (lock);

        while (instances.size() > 1)
            retireOldest();

        if (!instances.empty())
            instances.front()->reset();

        fadePositions.clear();
        processedSincePush = false;
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        const juce::ScopedLock sl (lock);
        processHeld (buffer);
    }

    /** process() for a caller holding a lock that every push(), reset(), prepare() and
        setFadeTime() is made under. One instance alone reads and writes nothing else those leave
        alone, so that block skips the stack's lock; so do the fades of a stack that recycles,
        which retire into the spares that only those touch. Fades that retire an instance still
        take it. */
    void processUnderWritersLock (juce::AudioBuffer<float>& buffer)
    {
        if (instances.size() > 1 && !recycling)
            process (buffer);
        else
            processHeld (buffer);
    }

    //==============================================================================
    const juce::CriticalSection& getLock() const noexcept { return lock; }

    /** The process settings (rate, block size, channels) of the last prepare, for a caller holding the stack's lock or
       a lock every prepare() is made under: null while the stack is not prepared. */
    const juce::dsp::ProcessSpec* getPreparedSpecUnderWritersLock() const noexcept
    {
        return prepared ? &spec : nullptr;
    }

    /** Read by the crossfade, crossover, delay and filter tests to count the instances still
        fading. */
    int getNumInstances() const
    {
        const juce::ScopedLock sl (lock);
        return static_cast<int> (instances.size());
    }

    /** Index 0 is the newest instance. */
    T* getInstance (int index) const
    {
        const juce::ScopedLock sl (lock);
        return getInstanceWithLockHeld (index);
    }

    /** getInstance() for a caller holding the stack's lock. */
    T* getInstanceWithLockHeld (int index) const noexcept
    {
        return juce::isPositiveAndBelow (index, static_cast<int> (instances.size()))
                   ? instances[static_cast<size_t> (index)].get()
                   : nullptr;
    }

    /** The one instance while no fade runs and a block has been processed since the last push,
        else null: only then does a block left out leave the stack as processing it would. The
        caller holds the stack's lock or a lock that every push is made under. */
    const T* getSettledInstance() const noexcept
    {
        return instances.size() == 1 && processedSincePush ? instances.front().get() : nullptr;
    }

private:
    /** Frees the instances that process() and reset() have retired, outside the lock; off the
        audio thread. */
    void releaseRetired()
    {
        std::vector<std::unique_ptr<T>> toFree;
        {
            const juce::ScopedLock sl (lock);

            if (retired.empty())
                return;

            toFree.reserve (retired.size());
            for (auto& instance : retired)
                toFree.push_back (std::move (instance));

            retired.clear(); // keeps its capacity for the next retirements
        }
    }

    /** process() for a caller that holds the stack's lock or may leave it out. */
    void processHeld (juce::AudioBuffer<float>& buffer)
    {
        const auto numSamples = buffer.getNumSamples();

        if (numSamples < 1)
            return;

        if (instances.empty())
        {
            buffer.clear();
            return;
        }

        jassert (buffer.getNumChannels() >= 2);
        auto* const* output = buffer.getArrayOfWritePointers();

        if (instances.size() == 1)
        {
            instances.front()->process (output, output, numSamples);
            processedSincePush = true;
            return;
        }

        // Only an unprepared stack has no room yet; a prepared one never grows here.
        if (inputBuffer.getNumSamples() < 1)
        {
            inputBuffer.setSize (2, numSamples, false, false, true);
            scratchBuffer.setSize (numScratchChannels, numSamples, false, false, true);
        }

        const auto pieceLength = inputBuffer.getNumSamples();

        for (int start = 0; start < numSamples; start += pieceLength)
        {
            float* piece[2] = {output[0] + start, output[1] + start};
            processFades (piece, std::min (pieceLength, numSamples - start));
        }

        processedSincePush = true;
    }

    /** Mixes the stack into output (two channels of numSamples, at most the prepared size). */
    void processFades (float* const* output, int numSamples)
    {
        if (instances.size() == 1)
        {
            instances.front()->process (output, output, numSamples);
            return;
        }

        for (int ch = 0; ch < 2; ++ch)
            inputBuffer.copyFrom (ch, 0, output[ch], numSamples);

        const auto* const* input = inputBuffer.getArrayOfReadPointers();

        if constexpr (HasSideBySide<T>::value)
        {
            processFadesSideBySide (output, input, numSamples);
            return;
        }

        auto* const* scratch = scratchBuffer.getArrayOfWritePointers();

        // The output holds the input still: an oldest instance that would copy it has nothing to do.
        if (!passesInputUnchanged (*instances.back()))
            instances.back()->process (input, output, numSamples);

        // Older to newer: each instance fades in over the mix of everything older.
        for (auto i = static_cast<int> (instances.size()) - 2; i >= 0; --i)
        {
            auto& instance = *instances[static_cast<size_t> (i)];
            const float* const* incoming = input;

            if (!passesInputUnchanged (instance))
            {
                instance.process (input, scratch, numSamples);
                incoming = scratch;
            }

            mixInstance (output, incoming, numSamples, i);
        }
    }

    /** processFades for instances that run side by side: each reads only the copied input, so they
        run in groups of consecutive places, oldest first, each group before its fades are mixed in
        the same order as ever. */
    void processFadesSideBySide (float* const* output, const float* const* input, int numSamples)
    {
        constexpr auto groupSize = static_cast<size_t> (sideBySideGroupSize());
        auto* const* scratch = scratchBuffer.getArrayOfWritePointers();
        T* group[groupSize];
        float* const* groupOutputs[groupSize];
        const float* const* incoming[groupSize]; // by place in the group, oldest first
        float* slots[groupSize][2];

        for (size_t slot = 0; slot < groupSize; ++slot)
        {
            slots[slot][0] = scratch[2 * slot];
            slots[slot][1] = scratch[2 * slot + 1];
        }

        // The oldest instance writes the output itself, which holds the input still. Mixing retires
        // only instances older than the one mixed, so the places still to come keep their indices.
        const auto oldest = instances.size() - 1;

        for (auto next = oldest + 1; next > 0;)
        {
            size_t places = 0, running = 0;

            for (; places < groupSize && places < next; ++places)
            {
                const auto index = next - 1 - places;
                auto& instance = *instances[index];

                if (passesInputUnchanged (instance))
                {
                    incoming[places] = input;
                    continue;
                }

                group[running] = &instance;
                groupOutputs[running] = index == oldest ? output : slots[running];
                incoming[places] = groupOutputs[running];
                ++running;
            }

            if (running > 0)
                T::processSideBySide (group, groupOutputs, static_cast<int> (running), input, numSamples);

            for (size_t place = 0; place < places; ++place)
                if (const auto index = next - 1 - place; index != oldest)
                    mixInstance (output, incoming[place], numSamples, static_cast<int> (index));

            next -= places;
        }
    }

    /** Mixes instance i's output into the mix of everything older; the older instance leaves once
        the fade is over. */
    void mixInstance (float* const* output, const float* const* incoming, int numSamples, int i)
    {
        auto& position = fadePositions[static_cast<size_t> (i)];
        const auto fadedInAt = mixFadeIn (output, incoming, numSamples, position);

        if (fadedInAt < numSamples)
        {
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::copy (output[ch] + fadedInAt, incoming[ch] + fadedInAt,
                                                   numSamples - fadedInAt);

            retire (static_cast<size_t> (i) + 1);
            fadePositions.erase (fadePositions.begin() + i);
        }
    }

    template <typename U, typename = void> struct HasPassThrough : std::false_type
    {
    };

    template <typename U>
    struct HasPassThrough<U, std::void_t<decltype (std::declval<const U&>().passesInputUnchanged())>> : std::true_type
    {
    };

    template <typename U, typename = void> struct HasSideBySide : std::false_type
    {
    };

    template <typename U>
    struct HasSideBySide<
        U, std::void_t<decltype (U::processSideBySide (std::declval<U* const*>(), std::declval<float* const* const*>(),
                                                       0, std::declval<const float* const*>(), 0)),
                       decltype (U::maximumSideBySide)>> : std::true_type
    {
    };

    static constexpr int sideBySideGroupSize() noexcept
    {
        if constexpr (HasSideBySide<T>::value)
            return std::max (1, static_cast<int> (T::maximumSideBySide));
        else
            return 1;
    }

    /** A stereo output for each instance of a group but the oldest's, which goes to the output. */
    static constexpr int numScratchChannels = 2 * sideBySideGroupSize();

    static bool passesInputUnchanged (const T& instance) noexcept
    {
        if constexpr (HasPassThrough<T>::value)
            return instance.passesInputUnchanged();
        else
            return false;
    }

#if KORVO_CROSSFADE_SSE
    /** The mix of a piece that cannot reach the fade's end: four positions, summed one by one, go
        straight into a register and mix four samples of each channel, the same products and sums
        as the loops of mixFadeIn, bit for bit. Kept out of line so that its values stay in registers.
        Returns the last position. */
    __attribute__ ((noinline)) static float mixFourAtATime (float* __restrict left, float* __restrict right,
                                                            const float* __restrict incomingLeft,
                                                            const float* __restrict incomingRight, int length, float p,
                                                            float step) noexcept
    {
        const auto one = _mm_set1_ps (1.0f);
        int i = 0;

        for (; i + 4 <= length; i += 4)
        {
            const auto a = p += step;
            const auto b = p += step;
            const auto c = p += step;
            const auto d = p += step;
            const auto incomingWeight = _mm_setr_ps (a, b, c, d);
            const auto outputWeight = _mm_sub_ps (one, incomingWeight);

            _mm_storeu_ps (left + i, _mm_add_ps (_mm_mul_ps (outputWeight, _mm_loadu_ps (left + i)),
                                                 _mm_mul_ps (incomingWeight, _mm_loadu_ps (incomingLeft + i))));
            _mm_storeu_ps (right + i, _mm_add_ps (_mm_mul_ps (outputWeight, _mm_loadu_ps (right + i)),
                                                  _mm_mul_ps (incomingWeight, _mm_loadu_ps (incomingRight + i))));
        }

        for (; i < length; ++i)
        {
            p += step;
            left[i] = (1.0f - p) * left[i] + p * incomingLeft[i];
            right[i] = (1.0f - p) * right[i] + p * incomingRight[i];
        }

        return p;
    }
#endif

#if KORVO_CROSSFADE_WIDE
    /** mixFourAtATime in the wide build: eight positions, summed one by one, mix eight samples of
        each channel; the rest goes four at a time. */
    __attribute__ ((noinline)) KORVO_TARGET_WIDE static float
    mixEightAtATime (float* __restrict left, float* __restrict right, const float* __restrict incomingLeft,
                     const float* __restrict incomingRight, int length, float p, float step) noexcept
    {
        const auto one = _mm256_set1_ps (1.0f);
        int i = 0;

        for (; i + 8 <= length; i += 8)
        {
            const auto a = p += step;
            const auto b = p += step;
            const auto c = p += step;
            const auto d = p += step;
            const auto e = p += step;
            const auto f = p += step;
            const auto g = p += step;
            const auto h = p += step;
            const auto incomingWeight = _mm256_setr_ps (a, b, c, d, e, f, g, h);
            const auto outputWeight = _mm256_sub_ps (one, incomingWeight);

            _mm256_storeu_ps (left + i,
                              _mm256_add_ps (_mm256_mul_ps (outputWeight, _mm256_loadu_ps (left + i)),
                                             _mm256_mul_ps (incomingWeight, _mm256_loadu_ps (incomingLeft + i))));
            _mm256_storeu_ps (right + i,
                              _mm256_add_ps (_mm256_mul_ps (outputWeight, _mm256_loadu_ps (right + i)),
                                             _mm256_mul_ps (incomingWeight, _mm256_loadu_ps (incomingRight + i))));
        }

        return i < length
                   ? mixFourAtATime (left + i, right + i, incomingLeft + i, incomingRight + i, length - i, p, step)
                   : p;
    }
#endif

    /** Mixes `incoming` into `output` one fade step further per sample from `position`, up to the
        sample whose position reaches 1 (returned; numSamples if none), which it leaves alone. The
        positions of a piece are summed first, one by one as ever, so that the mix itself runs on
        local data the compiler may take several samples at a time of: the same sums and products,
        bit for bit. */
    int mixFadeIn (float* const* output, const float* const* incoming, int numSamples, float& position) const noexcept
    {
        constexpr int pieceLength = 64;
        // Far above the rounding of a piece's sums (at most pieceLength half-ulps of 1, about 4e-6).
        constexpr float endMargin = 1.0e-3f;
        float positions[pieceLength];
        auto p = position;
        const auto step = fadeStep;
#if KORVO_CROSSFADE_WIDE
        const auto wide = wideVectors::available();
#endif
        auto* left = output[0];
        auto* right = output[1];
        const auto* incomingLeft = incoming[0];
        const auto* incomingRight = incoming[1];

        for (int start = 0; start < numSamples; start += pieceLength)
        {
            const auto length = std::min (pieceLength, numSamples - start);
            auto mixed = 0;

            // Well before the fade's end no position of the piece can reach 1 (what a piece's sums
            // round off stays far under the margin): the test per sample is left out there, the
            // sums are the same, one by one.
            if (p + step * static_cast<float> (length) + endMargin < 1.0f)
            {
#if KORVO_CROSSFADE_WIDE
                if (wide)
                {
                    p = mixEightAtATime (left + start, right + start, incomingLeft + start, incomingRight + start,
                                         length, p, step);
                    continue;
                }
#endif
#if KORVO_CROSSFADE_SSE
                p = mixFourAtATime (left + start, right + start, incomingLeft + start, incomingRight + start, length, p,
                                    step);
                continue;
#else
                // Four at a time: one loop test for four sums.
                for (; mixed + 4 <= length; mixed += 4)
                {
                    positions[mixed] = p += step;
                    positions[mixed + 1] = p += step;
                    positions[mixed + 2] = p += step;
                    positions[mixed + 3] = p += step;
                }

                for (; mixed < length; ++mixed)
                    positions[mixed] = p += step;
#endif
            }

            for (; mixed < length; ++mixed)
            {
                p += step;

                if (p >= 1.0f)
                    break;

                positions[mixed] = p;
            }

            for (int j = 0; j < mixed; ++j)
            {
                const auto k = start + j;
                left[k] = (1.0f - positions[j]) * left[k] + positions[j] * incomingLeft[k];
            }

            for (int j = 0; j < mixed; ++j)
            {
                const auto k = start + j;
                right[k] = (1.0f - positions[j]) * right[k] + positions[j] * incomingRight[k];
            }

            if (mixed < length)
            {
                position = p;
                return start + mixed;
            }
        }

        position = p;
        return numSamples;
    }

    /** Moves an instance out of the stack into the reserved retired storage, or back among the
        spares of a recycling stack: no memory is freed. */
    void retire (size_t index)
    {
        auto& storage = recycling ? spares : retired;
        jassert (storage.size() < storage.capacity());
        storage.push_back (std::move (instances[index]));
        instances.erase (instances.begin() + static_cast<std::ptrdiff_t> (index));
    }

    void retireOldest() { retire (instances.size() - 1); }

    void updateFadeStep()
    {
        const auto samples = fadeTime * spec.sampleRate;
        // A fade shorter than one sample switches at once.
        fadeStep = samples > 1.0 ? static_cast<float> (1.0 / samples) : 1.0f;
    }

    juce::CriticalSection lock;
    bool prepared = false;
    juce::dsp::ProcessSpec spec{44100.0, 0, 2};
    double fadeTime = defaultFadeTime;
    float fadeStep = 1.0f; // until prepared, a pushed instance takes over at once
    std::vector<std::unique_ptr<T>> instances;
    std::vector<std::unique_ptr<T>> retired;
    std::vector<std::unique_ptr<T>> spares;
    bool recycling = false;
    std::vector<float> fadePositions;
    bool processedSincePush = false;
    juce::AudioBuffer<float> inputBuffer;
    juce::AudioBuffer<float> scratchBuffer;

    JUCE_DECLARE_NON_COPYABLE (CrossFadeStack)
};
} // namespace kwfx
