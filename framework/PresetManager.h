#pragma once

class DulpAudioProcessor;

/** The preset list and current preset of one processor. */
class PresetManager
{
public:
    explicit PresetManager (DulpAudioProcessor&) {}
    virtual ~PresetManager() = default;
};
