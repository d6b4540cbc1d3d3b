/*
 * Forwards sleeps to a replaceable global Sleeper; the built-in one blocks the calling thread for
 * the given number of milliseconds.
 */
#include "os/sleeper.h"

#include <chrono>
#include <thread>

namespace {
Sleeper g_realSleeper;
Sleeper* g_sleeper = &g_realSleeper;
} // namespace

void Sleeper::Sleep(unsigned milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

Sleeper& CurrentSleeper() { return *g_sleeper; }

void SetSleeper(Sleeper* sleeper) { g_sleeper = sleeper != nullptr ? sleeper : &g_realSleeper; }
