// Per-unit values that advance box after box: MAC address, IP address and
// product serial number, each written back into the configuration file at
// once so the next box (and the next run) starts from the next value.
#pragma once

#include "config/model_family.h"
#include "ini/profile.h"

#include <cstddef>

// hh:hh:hh:hh:hh:hh plus one, carrying through all six octets; texts shorter
// than 17 characters are left alone.
void NextMacAddr(char* text);
// Dotted IPv4 plus one; an unparsable text (and 255.255.255.255) gives
// "0.0.0.0". text must hold 16 bytes.
void NextIpAddr(char* text);
// The trailing run of digits plus one; the text may grow by one character
// when that fits in capacity bytes, otherwise it is left alone.
void NextProductID(char* text, std::size_t capacity);

// Step the record field and write it under "StbCfg" of file: 0, or -1 when the
// file could not be written (the field keeps the advanced value).
int AdvanceMacAddr(const char* file, char* macAddr);
int AdvanceIpAddr(const char* file, char* ipAddr);
int AdvanceProductID(const char* file, char* productId, std::size_t capacity);

// The counters that run at one moment: disconnect and reboot pass only the IP
// switch, the window's close request all three.
struct CounterSwitches {
    bool Mac = false;
    bool Ip = false;
    bool Id = false;
};

// If a configured unit waits, advances the switched values of the record in
// use in CurrentCfgFile and clears UnitConfigured. Failed when a write failed,
// so the operator can be told before the next box gets the same value;
// Unchanged when nothing was written.
ProfileWrite ApplyPendingAdvance(ConfigState& state, const CounterSwitches& switches);
