// Product serial numbers: 32 hexadecimal characters holding a check byte, the
// production batch number and the box's MAC address.
#pragma once

#include <string>
#include <string_view>

// The MAC text a serial number names: the six pairs of its last twelve
// characters joined by ':'; shorter texts give shorter parts (":::::" for none).
std::string MacFromSerial(std::string_view serial);

// 0 valid; -2 not 32 characters; -1 the byte sum is not a multiple of 256
// (the check byte is wrong).
inline constexpr int kSerialWrongLength = -2;
inline constexpr int kSerialCheckByteWrong = -1;
int CheckSerialNumber(std::string_view serial);

// 0 when the MAC text is empty or hh:hh:hh:hh:hh:hh, -1 otherwise.
int CheckMacText(std::string_view mac);

// The serial number for a batch number and a MAC text (separators dropped):
// check byte, ten '0', batch, "0", "0000", the MAC digits.
std::string MakeSerialNumber(std::string_view batch, std::string_view mac);
