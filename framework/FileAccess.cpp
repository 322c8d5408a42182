#include "framework/FileAccess.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileAccess
{
namespace
{
/** Creates a file that nothing else made or points at: any entry at the name, a dangling link
    included, makes the creation fail. -1 when none could be made. */
int createNewFile (const juce::File& folder, juce::File& created)
{
    // A few random names: another writer, or a planted entry, may hold one. The name is short, so
    // it fits wherever the target's name fits, and ends in no extension a scan lists.
    constexpr int attempts = 16;

    for (int i = 0; i < attempts; ++i)
    {
        const auto candidate = folder.getChildFile (
            ".saving-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()) + ".tmp");
        const auto fd = ::open (candidate.getFullPathName().toRawUTF8(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);

        if (fd >= 0)
        {
            created = candidate;
            return fd;
        }

        if (errno != EEXIST)
            return -1;
    }

    return -1;
}

bool writeAll (int fd, const char* data, std::size_t size)
{
    while (size > 0)
    {
        const auto written = ::write (fd, data, size);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
            return false;

        data += written;
        size -= static_cast<std::size_t> (written);
    }

    return true;
}
} // namespace

bool readRegularFile (const juce::File& file, juce::int64 limit, juce::MemoryBlock& contents, juce::String& error)
{
    contents.reset();

    // Not blocking: opening a FIFO would otherwise wait for a writer that never comes.
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        error = "file cannot be opened";
        return false;
    }

    struct stat status;
    if (::fstat (fd, &status) != 0 || !S_ISREG (status.st_mode))
    {
        ::close (fd);
        error = "not a regular file";
        return false;
    }

    // The size the file system gives is only a hint: the file may grow while it is read.
    juce::MemoryOutputStream out (contents, false);
    char buffer[16384];

    for (;;)
    {
        const auto got = ::read (fd, buffer, sizeof (buffer));

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
        {
            error = "file cannot be read";
            break;
        }

        if (got == 0)
            break;

        if (static_cast<juce::int64> (out.getDataSize()) + got > limit)
        {
            error = "file too large";
            break;
        }

        out.write (buffer, static_cast<std::size_t> (got));
    }

    ::close (fd);
    out.flush();

    if (error.isNotEmpty())
    {
        contents.reset();
        return false;
    }

    return true;
}

bool replaceAtomically (const juce::File& target, const void* data, std::size_t size)
{
    juce::File temporary;
    const auto fd = createNewFile (target.getParentDirectory(), temporary);
    if (fd < 0)
        return false;

    auto written = writeAll (fd, static_cast<const char*> (data), size);

    // The file the user has keeps its mode (a private 0600, a read-only 0444) and, where the system
    // allows it, its owner and group. A link is replaced by a file of the usual mode, as it is no
    // file of the folder's.
    struct stat existing;
    if (written && ::lstat (target.getFullPathName().toRawUTF8(), &existing) == 0 && S_ISREG (existing.st_mode))
    {
        [[maybe_unused]] const auto owned = ::fchown (fd, existing.st_uid, existing.st_gid);
        written = ::fchmod (fd, existing.st_mode & 0777) == 0;
    }

    written = (::close (fd) == 0) && written;

    if (written && std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return true;

    const auto error = errno;
    ::unlink (temporary.getFullPathName().toRawUTF8());
    errno = error;
    return false;
}
} // namespace FileAccess
