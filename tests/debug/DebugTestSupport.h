#pragma once

#include "debug/DebugManager.h"

#include <QByteArray>

#include <utility>

namespace velmora::test {

// A small debugger stand-in: it greets, then answers each line it reads with "=> " and the line
// in capitals, and ends on "exit".
inline const char* debuggerScript() {
    return R"py(import sys
print("ready at app.rb:12", flush=True)
for line in sys.stdin:
    command = line.strip()
    if command == "exit":
        break
    print("=> " + command.upper(), flush=True)
)py";
}

// A pipe whose ends the test holds: [0] reads, [1] writes (both close-on-exec).
std::pair<int, int> makePipe();
// Reads what the descriptor holds within a short wait.
QByteArray readAvailable(int fd, int waitMs = 2000);

} // namespace velmora::test
