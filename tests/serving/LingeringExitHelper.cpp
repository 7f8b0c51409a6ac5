// A server whose first thread ends long before the process does: the main thread says "ready" and
// leaves, while a second thread serves on, and on SIGTERM takes a moment to shut down (as a
// server closing its listeners does) before it ends the process. Seen from /proc, its leader is a
// zombie all that time.
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

namespace {

sigset_t terminate() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    return set;
}

void* serve(void*) {
    const sigset_t set = terminate();
    int received = 0;
    sigwait(&set, &received);
    const timespec shutdown{0, 300 * 1000 * 1000};
    nanosleep(&shutdown, nullptr);
    _exit(0);
}

} // namespace

int main() {
    // Blocked in every thread, so that only the serving thread's sigwait takes it.
    const sigset_t set = terminate();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, serve, nullptr) != 0)
        return 1;
    puts("ready");
    fflush(stdout);
    pthread_exit(nullptr);
}
