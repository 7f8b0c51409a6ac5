/*
 * Gives debug tests a pipe and a bounded way to drain it: readAvailable waits waitMs for the first
 * bytes, then 50 ms for more, and stops at end of stream.
 */
#include "DebugTestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace velmora::test {

std::pair<int, int> makePipe() {
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {-1, -1};
    return {fds[0], fds[1]};
}

QByteArray readAvailable(int fd, int waitMs) {
    QByteArray data;
    pollfd ready{fd, POLLIN, 0};
    while (::poll(&ready, 1, data.isEmpty() ? waitMs : 50) > 0) {
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        data.append(buffer, n);
    }
    return data;
}

} // namespace velmora::test
