/*
 * Keeps descriptors 0 to 2 occupied and turns lost standard output into a failed result. The guard
 * has to run before other files are opened, and it records a closed standard output. Each flush
 * keeps the first errno, and the final check combines both into its answer and message.
 */
#include "StandardStreams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool outputWasClosed = false;
int firstOutputError = 0;

} // namespace

void guardStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        if (fd == STDOUT_FILENO)
            outputWasClosed = true;
        // open takes the lowest free descriptor, which is fd itself.
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened != fd && opened >= 0)
            close(opened);
    }
}

void flushStandardOutput()
{
    errno = 0;
    if (std::fflush(stdout) != 0 && firstOutputError == 0)
        firstOutputError = errno;
}

bool standardOutputReached(bool printed)
{
    flushStandardOutput();
    // Writes to /dev/null succeed, so the stream shows no error here; the recorded flag supplies
    // EBADF instead.
    if (printed && outputWasClosed)
        firstOutputError = EBADF;
    else if (!std::ferror(stdout))
        return true;
    std::fprintf(stderr, "geoweave: Cannot write standard output: %s\n",
        firstOutputError ? std::strerror(firstOutputError) : "write failed");
    return false;
}
