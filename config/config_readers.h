// Readers of the configuration file, one per record layout. Each reads the
// keys of its family into the record and the section "Other" into the station
// settings; a null record skips "StbCfg" and "VideoPhone", null settings skip
// "Other". Missing files, sections and keys give defaults. Each returns 0.
#pragma once

#include "config/model_family.h"

class ConfigReadObserver;
class ProfileFile;

int ReadBasicConfig(const char* path, StbConfigBasic* record, StationSettings* settings);
int ReadWlanConfig(const char* path, StbConfigWlan* record, StationSettings* settings);
// Families 2 and 5: the file's DRMSupplier picks the instance of state and
// sets CurrentDrmSupplier; an unknown supplier reads no record.
int ReadDrmConfig(const char* path, ConfigState& state, StationSettings* settings);
int ReadCaConfig(const char* path, StbConfigCa* record, StationSettings* settings);
int ReadPhoneConfig(const char* path, StbConfigPhone* record, StationSettings* settings);

// Runs the reader of state.CurrentModelFamily on path, filling that family's
// record and, when readSettings is set, state.Settings.
void ReadConfigOfCurrentFamily(ConfigState& state, const char* path, bool readSettings);
// The same on a file already parsed.
void ReadConfigOfCurrentFamily(ConfigState& state, const ProfileFile& file, bool readSettings);
// The same, telling observer of every key as it is read.
void ReadConfigOfCurrentFamily(ConfigState& state, const ProfileFile& file, bool readSettings,
                               ConfigReadObserver& observer);
// Every key the readers of family read, told to observer as for a file that
// holds none of them; families 2 and 5 once for each DRM supplier.
void ObserveFamilyKeys(ModelFamily family, ConfigReadObserver& observer);
