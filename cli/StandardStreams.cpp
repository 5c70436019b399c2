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

void printStandardOutput(const std::string& text)
{
    // A write that fails inside fputs (its buffer full) leaves its reason in
    // errno only now; the flush after it would find nothing left to say.
    errno = 0;
    if (std::fputs(text.c_str(), stdout) == EOF && firstOutputError == 0)
        firstOutputError = errno;
}

void flushStandardOutput()
{
    errno = 0;
    if (std::fflush(stdout) != 0 && firstOutputError == 0)
        firstOutputError = errno;
}

std::string standardOutputProblem(bool printed)
{
    flushStandardOutput();
    if (printed && outputWasClosed)
        firstOutputError = EBADF;
    else if (!std::ferror(stdout))
        return {};
    return std::string("Cannot write standard output: ")
        + (firstOutputError ? std::strerror(firstOutputError) : "write failed");
}

bool standardOutputReached(bool printed)
{
    const std::string problem = standardOutputProblem(printed);
    if (problem.empty())
        return true;
    std::fprintf(stderr, "geoweave: %s\n", problem.c_str());
    return false;
}
