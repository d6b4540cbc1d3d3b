/*
 * Each call gives 127.x.y.z, with x and y the low 16 bits of the process id and z from a counter
 * that wraps after 250 calls, so z runs from 2 to 251.
 */
#include "tests/support/loopback.h"

#include <atomic>
#include <unistd.h>

std::string UniqueLoopbackAddress()
{
    static std::atomic<unsigned> next{0};
    const unsigned pid = static_cast<unsigned>(getpid());
    const unsigned serial = next++ % 250;
    // 127.<pid high>.<pid low>.<serial + 2>: never 127.0.0.1, distinct per process.
    return "127." + std::to_string((pid >> 8) & 0xff) + "." + std::to_string(pid & 0xff) + "." +
           std::to_string(serial + 2);
}
