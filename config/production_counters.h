// Per-unit values that advance box after box: MAC address, IP address and
// product serial number, each written back into the configuration file at
// once so the next box (and the next run) starts from the next value.
//
// Several stations may work from one file on a shared folder. The IP address
// a station sends is taken in the file before it goes out (the file moves on
// to the next address), so no other station sends it too; an advance never
// moves the file's value back behind what another station wrote. Each step
// that reads a value of the file and writes one back holds the file's counter
// lock from the read to the write.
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
// use and writes them into CurrentCfgFile, except where the file already holds
// a later MAC or IP address; then clears UnitConfigured. Without a configured
// unit, an IP address taken for the box goes back (ReturnUnitIp). Failed when
// a write failed, so the operator can be told before the next box gets the
// same value; Unchanged when nothing was written.
ProfileWrite ApplyPendingAdvance(ConfigState& state, const CounterSwitches& switches);

// A successful login: clears UnitConfigured without advancing, returns an IP
// address taken for the box before, and, with the IP counter on, lets the
// record's IpAddr follow the file to the address it offers now (unless the
// record is further on: a write of this station's own failed). The outcome of
// the return's write.
ProfileWrite TakeFileValuesAtLogin(ConfigState& state, bool ipCounter);

// Just before configure sends ip with the IP counter on: takes it in the file
// by writing the next address there. When another station has taken ip since
// the login (the file offers a later address) nothing is written and the
// record's IpAddr becomes the file's address.
struct UnitIpTake {
    bool takenElsewhere = false;
    ProfileWrite written = ProfileWrite::Unchanged;
};
UnitIpTake TakeUnitIp(ConfigState& state, const char* ip);

// An IP address taken for a box that was not configured with it: the file
// goes back to it when no station has taken a later one since.
ProfileWrite ReturnUnitIp(ConfigState& state);
