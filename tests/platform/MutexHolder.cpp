// Test helper: holds the named mutex called argv[1] until its standard input
// closes. Prints "held 0" or "held 1" (whether another holder existed) once
// it holds it, or "failed".
#include <unistd.h>

#include <cstdio>

#include "platform/NamedMutex.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    bool existed = false;
    auto mutex = CNamedMutex::Create(argv[1], existed);
    std::printf(mutex ? "held %d\n" : "failed\n", existed ? 1 : 0);
    std::fflush(stdout);
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    return mutex ? 0 : 1;
}
