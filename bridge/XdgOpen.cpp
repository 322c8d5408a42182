/*
 * Runs xdg-open on one target through a double fork: the short-lived child forks the grandchild
 * that execs the opener, then exits at once, so the waitpid below returns promptly. A
 * close-on-exec pipe tells the parent whether exec succeeded: it reads end of file on success and
 * the errno on failure.
 */
#include "bridge/XdgOpen.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
/** The first executable file named `name` in a folder of PATH. */
juce::File findOnPath (const juce::String& name)
{
    const auto* path = std::getenv ("PATH");
    for (const auto& folder : juce::StringArray::fromTokens (path != nullptr ? path : "", ":", {}))
    {
        // Relative PATH entries are skipped, so the result never depends on the working directory.
        if (!juce::File::isAbsolutePath (folder))
            continue;
        const auto candidate = juce::File (folder).getChildFile (name);
        if (candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate;
    }
    return {};
}
} // namespace

bool launchWithXdgOpen (const juce::String& target)
{
    const auto opener = findOnPath ("xdg-open");
    if (opener == juce::File())
        return false;

    // Everything the children touch is made before forking: after fork only async-signal-safe calls.
    const std::string program = opener.getFullPathName().toStdString();
    const std::string argument = target.toStdString();
    // argv[0] is the bare name while execv gets the full path.
    char* const argv[] = {const_cast<char*> ("xdg-open"), const_cast<char*> (argument.c_str()), nullptr};

    // The grandchild reports a failed exec through this pipe; a successful exec closes it empty.
    int report[2];
    // O_CLOEXEC closes the write end when the exec succeeds, which is what makes the read see end
    // of file.
    if (::pipe2 (report, O_CLOEXEC) != 0)
        return false;

    const pid_t child = ::fork();
    if (child < 0)
    {
        ::close (report[0]);
        ::close (report[1]);
        return false;
    }

    if (child == 0)
    {
        ::close (report[0]);
        const pid_t grandchild = ::fork();
        if (grandchild == 0)
        {
            ::execv (program.c_str(), argv);
            const int error = errno;
            [[maybe_unused]] auto written = ::write (report[1], &error, sizeof (error));
            ::_exit (127);
        }
        ::_exit (grandchild < 0 ? 1 : 0);
    }

    ::close (report[1]);
    int status = 0;
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
    {
    }

    // Example: if exec fails with EACCES, the grandchild writes four bytes, got is 4 and the call
    // returns false.
    int execError = 0;
    ssize_t got = 0;
    do
        got = ::read (report[0], &execError, sizeof (execError));
    while (got < 0 && errno == EINTR);
    ::close (report[0]);

    // An exit status of 1 means the second fork failed.
    const bool forked = WIFEXITED (status) && WEXITSTATUS (status) == 0;
    return forked && got == 0;
}
