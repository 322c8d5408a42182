#pragma once

#include "EditorLockProbe.h"
#include "products/pro/TelvarPluginProcessor.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

/** Pink noise (Paul Kellet's three-pole filter of white noise) at about -20 dBFS, with a short
    loud burst every half second for the transient display and the Dynamics module. */
class TestSignal
{
public:
    explicit TestSignal (double sampleRate) : burstPeriod ((int)(sampleRate / 2.0)) {}

    float next()
    {
        const float white = random.nextFloat() * 2.0f - 1.0f;
        b0 = 0.99765f * b0 + white * 0.0990460f;
        b1 = 0.96300f * b1 + white * 0.2965164f;
        b2 = 0.57000f * b2 + white * 1.0526913f;
        float sample = (b0 + b1 + b2 + white * 0.1848f) * 0.05f;
        if (position < burstLength)
            sample += 0.8f * white * std::exp (-(float)position / 48.0f);
        position = (position + 1) % burstPeriod;
        return sample;
    }

private:
    static constexpr int burstLength = 480;
    const int burstPeriod;
    int position = 0;
    juce::Random random{29};
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
};

/** A host's audio thread: a block every block's duration, paced by the clock, each preceded by the
    lock probe's takes when there is one. */
class Player
{
public:
    explicit Player (TelvarPluginProcessor& p, EditorLockProbe* lockProbe = nullptr)
        : pro (p), probe (lockProbe),
          buffer (juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), blockSize)
    {
    }

    ~Player() { stop(); }

    void start()
    {
        running = true;
        thread = std::thread ([this] { run(); });
    }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 128;

private:
    void run()
    {
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration> (
            std::chrono::duration<double> ((double)blockSize / sampleRate));
        auto next = std::chrono::steady_clock::now();
        while (running.load())
        {
            if (probe != nullptr)
                probe->takeEach();
            for (int i = 0; i < blockSize; ++i)
            {
                const float sample = signal.next();
                for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                    buffer.setSample (channel, i, sample);
            }
            pro.processBlock (buffer, midi);
            next += period;
            std::this_thread::sleep_until (next);
        }
    }

    TelvarPluginProcessor& pro;
    EditorLockProbe* probe;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    TestSignal signal{sampleRate};
    std::atomic<bool> running{false};
    std::thread thread;
};
