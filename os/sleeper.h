// Pauses the user-interface thread; tests install a sleeper that only records.
#pragma once

class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual void Sleep(unsigned milliseconds);
};

Sleeper& CurrentSleeper();
// nullptr restores the real sleeper; the caller keeps ownership.
void SetSleeper(Sleeper* sleeper);
