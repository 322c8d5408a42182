#pragma once

#include "bridge/LinearRamp.h"
#include "dsp/CrossFadeStack.h"
#include "dsp/Processor.h"
#include "dsp/SettingRun.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <complex>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace kwfx
{
/** The stereo recursive filter node: peak, shelves, and low and high passes of selectable slope in
    three families, run as a cascade of first- and second-order sections. A design change while
    audio runs crossfades from the old cascade to the new one; the bypass fades between filtered and
    dry signal; the EQ curve view asks for the magnitude response. */
class IIRFilter : public Processor, public juce::AudioProcessorParameter::Listener, public juce::ChangeBroadcaster
{
public:
    /** The values are stored in presets and hosts as the `type` choice of a node with all types. */
    enum FilterType
    {
        peak = 0,
        lowPass = 1,
        highPass = 2,
        lowPassButterworth = 3,
        highPassButterworth = 4,
        lowShelf = 5,
        highShelf = 6,
        lowPassRBJCookbook = 7,
        highPassRBJCookbook = 8
    };

    static constexpr int numFilterTypes = 9;

    /** Construction flags. */
    enum Flags
    {
        displayFlag = 1,       ///< adds the `display` parameter the EQ curve view reads
        extendedCutoffFlag = 2 ///< `cutoff` ranges over 1 Hz to 24 kHz instead of 20 Hz to 20 kHz
    };

    /** Which parameters a type uses. */
    enum EnablementBits
    {
        usesCutoff = 1,
        usesSlope = 2,
        usesQ = 4,
        usesGain = 8
    };

    /** The `type` choice text; "???" outside the nine types. Read by the filter tests to name a
        failing case. */
    static juce::String getTypeName (int type);

    /** The parameters a type uses; cutoff only outside the nine types. Public for the filter tests. */
    static int getEnablementMask (int type);

    /** Designs are made at most at this fraction of the sample rate, whatever the cutoff asks for.
        At half the rate a low pass, or a peak or shelf boosting there, puts its poles on the unit
        circle, and rounding then pushes them outside: the filter blows up after minutes of quiet
        noise. This far below, every type, slope and Q keeps its poles clearly inside, and little
        changes in the audible band: at 44.1 kHz a low pass of Q 0.71 asked for 22.05 kHz is 0.01 dB
        down at 20 kHz. */
    static constexpr double maximumDesignFrequencyRatio = 0.49;

    /** The lowest frequency a peak or shelf is designed at. */
    static constexpr float minimumShelfAndPeakFrequency = 2.0f;

    //==============================================================================
    /** The most sections a design has: a slope of 300 dB/oct is order 50, with room for the
        first-order section of an odd order. */
    static constexpr int maximumSections = 26;

    /** One first- or second-order section, normalised by a0; a first-order section has b2 = a2 = 0. */
    struct Section
    {
        int order = 2;
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

        /** H(e^jw) at w radians per sample. */
        std::complex<double> getResponse (double radiansPerSample) const noexcept;
    };

    /** The sections of a design in storage of their own, so that designing allocates nothing;
        sections beyond maximumSections are left out. */
    class SectionList
    {
    public:
        SectionList() noexcept {}
        SectionList (const SectionList& other) noexcept { *this = other; }

        /** Copies the sections in use only: most designs fill a few of the places. */
        SectionList& operator= (const SectionList& other) noexcept
        {
            count = other.count;
            std::uninitialized_copy (other.begin(), other.end(), storage.items);
            return *this;
        }

        size_t size() const noexcept { return count; }
        bool empty() const noexcept { return count == 0; }
        const Section& operator[] (size_t index) const noexcept { return storage.items[index]; }
        const Section* begin() const noexcept { return storage.items; }
        const Section* end() const noexcept { return storage.items + count; }

        void clear() noexcept { count = 0; }
        void push_back (const Section& section) noexcept
        {
            jassert (count < capacity);
            if (count < capacity)
                new (&storage.items[count++]) Section (section);
        }

    private:
        static constexpr auto capacity = static_cast<size_t> (maximumSections);

        // Left unmade until used: a design is made on the stack for every change, and making every
        // place first would cost more than most designs.
        union Storage
        {
            Storage() noexcept {}
            Section items[capacity];
        };
        static_assert (std::is_trivially_copyable_v<Section> && std::is_trivially_destructible_v<Section>);

        Storage storage;
        size_t count = 0;
    };

    /** What one set of parameter values designs: the sections in cascade order and the rate they
        were made for. Immutable once made, so a response query may keep it after the cascade that
        runs it is gone. */
    struct Design
    {
        int type = peak;
        double sampleRate = 44100.0;
        double requestedFrequency = 1000.0; ///< the cutoff parameter's value
        double designFrequency = 1000.0;    ///< what the sections were made for after the limits
        SectionList sections;

        /** The linear magnitude of the whole cascade at a frequency in hertz. */
        double getMagnitude (double frequency) const noexcept;
    };

    /** Designs a cascade in double precision. `gainFactor` is linear (0 for silence). Public for
        the filter and crossfade tests, which design the cascades they expect. */
    static std::shared_ptr<const Design> makeDesign (int type, double sampleRate, float cutoff, int order, float q,
                                                     float gainFactor);

    /** makeDesign into a design the caller keeps: allocates nothing. */
    static void makeDesignInto (Design& design, int type, double sampleRate, float cutoff, int order, float q,
                                float gainFactor) noexcept;

    //==============================================================================
    /** One stereo section: left and right run as the two lanes of one register, in double
        precision so that sections near either end of the spectrum keep their poles where the
        design put them. */
    struct StereoFilter
    {
        using Lanes = juce::dsp::SIMDRegister<double>;

        explicit StereoFilter (const Section& section) noexcept;
        void reset() noexcept;

        /** Filters `numPairs` interleaved left/right pairs in place; `pairs` is 16-byte aligned. */
        void process (double* pairs, int numPairs) noexcept;

        /** As first.process then second.process, in one pass: the two recursions are independent
            chains, so the processor works on both at once. */
        static void processTwo (StereoFilter& first, StereoFilter& second, double* pairs, int numPairs) noexcept;

        /** As process on stages[0] to stages[3] in turn, in one pass: four independent chains
            overlap where two leave the processor waiting on each chain's latency. */
        static void processFour (StereoFilter* stages, double* pairs, int numPairs) noexcept;

        Lanes b0, b1, b2, a1, a2;
        Lanes state1, state2;
    };

    /** One cascade: the crossfade stack's instance type. Its sections have room for any design,
        so that a new design moves in without allocating. */
    class StereoMultiStageFilter
    {
    public:
        /** A cascade without sections, waiting for its first design. */
        StereoMultiStageFilter();
        explicit StereoMultiStageFilter (const Design& design);
        explicit StereoMultiStageFilter (const std::shared_ptr<const Design>& design);

        /** Runs `newDesign` from a cleared state from now on; `serial` tells designs apart. */
        void setDesign (const Design& newDesign, juce::uint64 serial = 0) noexcept;

        /** Takes the stack's rate and clears the state; allocates nothing. */
        void prepare (const juce::dsp::ProcessSpec& spec) noexcept;
        void reset() noexcept;

        /** Channels 0 and 1; input and output may be the same. A cascade without stages copies. */
        void process (const float* const* input, float* const* output, int numSamples) noexcept;

        /** The most cascades processSideBySide takes at once. */
        static constexpr int maximumSideBySide = 4;

        /** As cascades[k]->process (input, outputs[k], numSamples) for each of `count` cascades
            (at most maximumSideBySide) hearing the same input, as the fades of a crossfade stack
            do: their first sections run in one pass over the input, so their recursions overlap
            and the input is read once. No output may be the input. */
        static void processSideBySide (StereoMultiStageFilter* const* cascades, float* const* const* outputs, int count,
                                       const float* const* input, int numSamples) noexcept;

        int getNumStages() const noexcept { return static_cast<int> (stages.size()); }

        /** Without stages process copies its input and keeps no state. */
        bool passesInputUnchanged() const noexcept { return stages.empty(); }

        /** Every stage's state is zero: silence in gives silence out. */
        bool isAtRest() const noexcept { return atRest; }
        const Design* getDesign() const noexcept { return &design; }
        juce::uint64 getDesignSerial() const noexcept { return designSerial; }

        double sampleRate = 0.0;

    private:
        friend class IIRFilter;

        Design design;
        juce::uint64 designSerial = 0;
        std::vector<StereoFilter> stages;
        // Kept by every pass that changes the states, so that the question asked of every block
        // costs no walk over the sections.
        bool atRest = true;
    };

    //==============================================================================
    /** All nine types, in value order. */
    explicit IIRFilter (int flags);
    /** One fixed type; no `type` parameter. */
    IIRFilter (FilterType type, int flags);
    /** The listed types in that order. */
    IIRFilter (const juce::Array<FilterType>& types, int flags);
    ~IIRFilter() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using Processor::processBlock;
    void reset() override;

    /** Unchanged while bypassed or without sections, silent on silence while the cascade rests;
        unknown during a bypass fade or a coefficient crossfade. */
    Forecast forecastNextBlock() const noexcept override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    /** A design setting told the value it holds designs what is in force already, and a fade time
        told again sets the step the fades take already; only the bypass (which restarts a hold)
        acts on a repeat, and only while a hold or a bypass fade runs. */
    bool actsOnRepeatedValue (int parameterIndex) const noexcept override;
    bool actsOnRepeatedValueNow (int parameterIndex) const noexcept override;

    /** Within a setting run, the design changes of the thread that opened it are designed once,
        when the run ends or before a bypass or fade-time change: a cascade pushed and not yet heard
        is set up again in place by each later design, so only the last design of a row is ever
        heard, and it is the one the run makes. */
    void beginSettingRun() noexcept override;
    void endSettingRun() noexcept override;

    /** Designs a cascade from the current parameter values and hands it to the crossfade stack,
        then tells the views. The design is made before the audio lock is taken; only the
        hand-over runs under it, into a cascade the stack keeps in reserve. With every reserved
        cascade fading, the design waits for the first one to come free, at the start of a block.

        On the message thread the views hear of it by a change message; from any other thread a
        flag waits for deliverAudioThreadSignals(). */
    void recalculateCoefficients();

    /** Sends the change message and updates the parameter enablement that changes on other
        threads left to the message thread. Call it on the message thread (a timer does). */
    void deliverAudioThreadSignals();

    /** Cascades a filter keeps ready for design changes: one heard plus seven fading. */
    static constexpr int reservedCascades = 8;

    /** Marks which parameters the selected type uses. */
    void updateParameterEnablement();

    /** The linear magnitude of the newest design at each frequency in hertz, whatever the bypass,
        the display switch or a running crossfade. Holds the audio lock only to pick up the newest
        design. */
    void getFrequencyResponse (const juce::Array<double>& frequencies, juce::Array<double>& magnitudes);

    /** The design the parameters describe now. Read by the filter, crossover and Tone tests to
        check the cascade designed. */
    std::shared_ptr<const Design> getNewestDesign() const;

    /** Moves on each time a new design is handed over, on any thread; a view that remembers it
        knows without a lock or a message whether the response it drew is still current. */
    juce::uint64 getDesignSerial() const noexcept { return designsHandedOver.load (std::memory_order_acquire); }

    /** The type the parameters select: an index outside the allowed list selects "Peak". Read by
        the crossover and crossfade tests. */
    int getSelectedType() const;

    //==============================================================================
    juce::AudioParameterBool& getBypassSwitch() const noexcept { return *bypass; }
    juce::AudioParameterBool* getDisplayParameter() const noexcept { return display; }
    juce::AudioParameterChoice* getTypeParameter() const noexcept { return typeParameter; }
    juce::AudioParameterFloat& getCutoffParameter() const noexcept { return *cutoff; }
    juce::AudioParameterFloat* getSlopeParameter() const noexcept { return slope; }
    juce::AudioParameterFloat* getQParameter() const noexcept { return q; }
    /** getGainParameter, getAllowedTypes and getFilters: read by the filter, Tone and crossfade
        tests and the lock probes of the benchmarks. */
    juce::AudioParameterFloat* getGainParameter() const noexcept { return gain; }

    const juce::Array<FilterType>& getAllowedTypes() const noexcept { return allowedTypes; }
    int getFlags() const noexcept { return flags; }
    const CrossFadeStack<StereoMultiStageFilter>& getFilters() const noexcept { return filters; }

    /** Says that this filter usually hears `previous`'s output, as in a series of equaliser bands.
        While both run steadily on the same owner, `previous` works out this filter's block too in
        the pass that runs its own sections, so the recursions of the two overlap; this filter
        then takes that result when it is asked for the block, if its input is bit for bit the
        output that pass assumed and nothing has touched it since. Otherwise it filters as alone,
        so the output never depends on the hint. A filter follows at most one other. */
    void followInChain (IIRFilter& previous);

    /** As first.processBlock (firstBlock) and second.processBlock (secondBlock), for two filters
        of one owner that hear the same signal side by side, as the outer edges of a crossover do:
        while both run steadily, one pass runs both cascades, so their recursions overlap. The
        output is what the two calls give, bit for bit. The chained and side-by-side passes are SSE2
        loops: a build without it filters each filter alone, to the same bits. */
    static void processSideBySide (IIRFilter& first, juce::AudioBuffer<float>& firstBlock, IIRFilter& second,
                                   juce::AudioBuffer<float>& secondBlock, juce::MidiBuffer& midi);

    /** Samples of filtered sound kept after bypass is switched on, before the fade to dry. With
        getWetGain, read by the document tests to wait for a bypass to finish. */
    int getHoldSamplesRemaining() const noexcept { return holdSamplesRemaining; }
    const LinearRamp& getWetGain() const noexcept { return wetGain; }

    /** When bypass is switched on, keep the filtered signal for 50 ms before fading to dry. */
    bool holdBeforeBypassFade = false;

    static constexpr double bypassFadeSeconds = 0.05;
    static constexpr double bypassHoldSeconds = 0.05;

private:
    void createParameters();
    void bypassChanged();
    static juce::Array<FilterType> allFilterTypes();

    /** Something other than a chain pass touched the state or the settings. */
    void stateTouched() noexcept { ++stateSerial; }
    void forgetPendingAfterThis() noexcept;
    StereoMultiStageFilter* settledCascade() noexcept;
    bool takePendingBlock (float* const* channels, int numSamples) noexcept;
    bool processChain (float* const* channels, int numSamples) noexcept;
    /** Works out passesBlocksUntouched; called wherever the bypass, the fade or the settled cascade
        may have changed. */
    void notePassThrough() noexcept;
    /** A change message now on the message thread, otherwise flagged for its timer. */
    void notifyViews();
    /** The cascade a side-by-side pass may run on this block, or nullptr where processBlock must. */
    StereoMultiStageFilter* sideBySideCascade (const juce::AudioBuffer<float>& block) noexcept;
    void unlinkFromChain();

    const int flags;
    const juce::Array<FilterType> allowedTypes;

    juce::AudioParameterBool* bypass = nullptr;
    juce::AudioParameterBool* display = nullptr;
    juce::AudioParameterChoice* typeParameter = nullptr;
    juce::AudioParameterFloat* cutoff = nullptr;
    juce::AudioParameterFloat* slope = nullptr;
    juce::AudioParameterFloat* q = nullptr;
    juce::AudioParameterFloat* gain = nullptr;
    juce::AudioParameterFloat* crossFadeTime = nullptr;

    std::atomic<double> sampleRate{44100.0};
    CrossFadeStack<StereoMultiStageFilter> filters;

    // Designs are made outside the locks, so two threads may finish them out of order; each takes
    // a ticket before reading the parameters, and a design older than the one last handed over is
    // dropped.
    std::atomic<juce::uint64> designTickets{0};
    juce::uint64 newestDesignHandedOver = 0;
    std::atomic<juce::uint64> designsHandedOver{0};

    // A design waiting for a reserved cascade to come free; under the stack's lock.
    void handOver (const Design& design, juce::uint64 serial) noexcept;
    void handOverWaitingDesign() noexcept;
    /** Under the stack's lock: whether `design` is, bit for bit, the one the newest cascade runs,
        the one waiting or, while the newest is unheard, the one under it; what `design` replaces
        (a waiting design, the unheard cascade) is dropped. */
    bool keepsDesignInForce (const Design& design) noexcept;
    Design waitingDesign;
    juce::uint64 waitingSerial = 0;
    std::atomic<bool> designWaiting{false};

    // The open setting run, and whether its thread left a design to make (that thread's alone).
    SettingRun settingRun;
    bool designDeferred = false;
    void makeDeferredDesign();

    // What the message thread has yet to hear of.
    std::atomic<bool> changeMessageDue{false};
    std::atomic<bool> enablementDue{false};

    // The last design a response query was given, kept while it is the newest.
    mutable juce::CriticalSection responseLock;
    mutable std::shared_ptr<const Design> responseDesign;
    mutable juce::uint64 responseSerial = 0;

    LinearRamp wetGain{0.0f};
    int holdSamplesRemaining = 0;
    juce::AudioBuffer<float> dryBuffer;

    // The chain: all under the shared owner's audio lock.
    IIRFilter* chainPrevious = nullptr;
    IIRFilter* chainNext = nullptr;
    juce::uint64 stateSerial = 0;
    // Bypassed at rest or settled without sections, as last worked out: a chain pass steps over
    // such a filter at once. A stale answer costs speed only, never sound, as a filter takes a
    // block from a pass only when its input is bit for bit what the pass assumed.
    bool passesBlocksUntouched = false;
    // No hold and no bypass fade running, as notePassThrough last saw: read without the lock.
    std::atomic<bool> bypassAtRest{true};
    std::vector<float> chainOutput; ///< left/right pairs of the last chain pass's output
    int chainCapacity = 0;
    std::vector<StereoFilter> pendingStages; ///< room for any cascade, sized at construction
    size_t numPendingStages = 0;
    const IIRFilter* pendingSource = nullptr; ///< whose chainOutput was this filter's input
    const StereoMultiStageFilter* pendingCascade = nullptr;
    juce::uint64 pendingSerial = 0;
    int pendingLength = 0;
    bool pendingValid = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (IIRFilter)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IIRFilter)
};
} // namespace kwfx
