#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** Reading and writing the files a user's folders hold (preset files, the settings file) so that
    no entry planted there can make a read hang or a write land elsewhere. */
namespace FileAccess
{
/** Reads a regular file (through links), never more than `limit` bytes whatever its size says; a
    FIFO, a device or a folder is refused without being read, and so without waiting for a
    writer. False with `error` set when the file is missing, not regular, larger or unreadable. */
bool readRegularFile (const juce::File& file, juce::int64 limit, juce::MemoryBlock& contents, juce::String& error);

/** Replaces `target` with `size` bytes through a temporary file created afresh in its folder (never
    an entry that was there, nor through a link), renamed over the target in one step: the target is
    never left half-written, and a link at the target is replaced, not followed. The new file has the
    mode of the regular file it replaces and, where the system allows, its owner. False, with errno
    set, when the file could not be replaced. */
bool replaceAtomically (const juce::File& target, const void* data, std::size_t size);
} // namespace FileAccess
