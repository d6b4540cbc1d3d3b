// Model families and the process-wide configuration state.
#pragma once

#include "config/stb_config.h"

#include <cstddef>
#include <cstdint>
#include <optional>

// 0 to 5; selects the record layout, the reader, the configure body length,
// the byte-order conversion and the self-test reply layout.
using ModelFamily = int32_t;

// Values of the DRMSupplier key and field.
enum DRMSupplier : uint16_t {
    kDrmNone = 0,
    kDrmOrvik = 1,
    kDrmIrdeto = 2,
    kDrmVerimatrix = 3,
};

// Families 2 and 5 share the DRM layout and its three supplier instances.
inline bool IsDrmFamily(ModelFamily family) { return family == 2 || family == 5; }

inline constexpr std::size_t kCfgFileSize = 200;
inline constexpr std::size_t kStbTypeSize = 128;

// Everything the station keeps for one run about the loaded configuration.
// Created once by the station and afresh by each test.
struct ConfigState {
    char CurrentCfgFile[kCfgFileSize] = {};
    // An import accepted CurrentCfgFile: until one has, nothing goes to a box.
    bool CfgFileLoaded = false;
    ModelFamily CurrentModelFamily = 0;
    // 0, 2 or 3: which DRM instance families 2 and 5 use (file value 1 folds into 0).
    uint16_t CurrentDrmSupplier = 0;

    StbConfigBasic Family0Record = {};
    StbConfigWlan Family1Record = {};
    StbConfigCa Family3Record = {};
    StbConfigPhone Family4Record = {};
    StbConfigDrm DrmSupplier0Record = {};
    StbConfigDrm DrmSupplier2Record = {};
    StbConfigDrm DrmSupplier3Record = {};

    StationSettings Settings = {};
    // A configured box whose per-unit values still wait to be advanced.
    bool UnitConfigured = false;
    // The record's IpAddr is taken for the box at hand: the file already
    // offers the next address to every station.
    bool UnitIpTaken = false;
};

// The bytes of a record and the length that goes on the wire, with the fields
// every layout shares at the same offsets.
struct RecordRef {
    uint8_t* data = nullptr;
    std::size_t length = 0;

    char* ProductID() const { return Text(offsetof(StbConfigCommon, ProductID)); }
    char* IpAddr() const { return Text(offsetof(StbConfigCommon, IpAddr)); }
    char* MacAddr() const { return Text(offsetof(StbConfigCommon, MacAddr)); }

private:
    char* Text(std::size_t offset) const { return reinterpret_cast<char*>(data + offset); }
};

// The record that the pages show, configure sends and the counters advance;
// none for families 2 and 5 when CurrentDrmSupplier holds no known supplier,
// or for a family outside 0 to 5.
std::optional<RecordRef> RecordInUse(ConfigState& state);

// The family a model identification text names, testing the groups in order
// with a later match overriding an earlier one; nullopt when no text occurs.
// "R420V5" counts only when includeR420V5 is set.
std::optional<ModelFamily> FamilyOfModelText(const char* text, bool includeR420V5);
