/*
 * Loads a configuration file into the ConfigState. Import reads the file's bytes, rejects those
 * without the "[StbCfg]" mark, and parses them once. It then sets the model family from "StbType"
 * and runs that family's reader. At start-up the remembered CurrentCfgFile is passed with browse
 * false, so neither the path nor section "Other" changes. A chosen file passes browse true, which
 * also stores the path, reads "Other" and lets "R420V5" count.
 */
#include "config/config_import.h"

#include "config/config_readers.h"
#include "ini/profile.h"
#include "safefile/file_replacement.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace {

void DecideFamily(ConfigState& state, const ProfileFile& file, bool includeR420V5)
{
    char stbType[kStbTypeSize] = {};
    file.GetString("Other", "StbType", "", stbType, sizeof stbType);
    // An empty or absent StbType means family 0, while a text that names no known model leaves the
    // current family as it was.
    if (stbType[0] == '\0') {
        state.CurrentModelFamily = 0;
        return;
    }
    if (const auto family = FamilyOfModelText(stbType, includeR420V5))
        state.CurrentModelFamily = *family;
}

// The file is read once and parsed once: the mark test looks at its first
// bytes, the family and the reader at the parsed whole.
ImportStatus Import(ConfigState& state, const char* path, bool browse)
{
    std::string bytes;
    // EFBIG in errno is reported as TooLarge, any other failure as CannotOpen.
    if (ReadRegularFile(path, bytes) != ReadResult::Read)
        return errno == EFBIG ? ImportStatus::TooLarge : ImportStatus::CannotOpen;
    if (!HasStbCfgMark(bytes))
        return ImportStatus::NotConfigFile;
    if (browse) {
        std::memset(state.CurrentCfgFile, 0, kCfgFileSize);
        // ImportChosenFile has already checked strlen(path) < kCfgFileSize, so the copy leaves at
        // least one zero byte after the path.
        std::memcpy(state.CurrentCfgFile, path, std::strlen(path));
    }
    const ProfileFile file = ProfileFile::FromBytes(std::move(bytes));
    DecideFamily(state, file, browse);
    ReadConfigOfCurrentFamily(state, file, browse);
    state.CfgFileLoaded = true;
    return ImportStatus::Accepted;
}

} // namespace

bool HasStbCfgMark(std::string_view bytes)
{
    constexpr std::size_t kMarkWindow = 100;
    const std::string_view head = bytes.substr(0, kMarkWindow);
    // The search stops at the first NUL, so a mark behind binary bytes does not count: "ab", a
    // NUL, then "[StbCfg]" is rejected. Bytes shorter than the window are taken whole.
    return head.substr(0, head.find('\0')).find("[StbCfg]") != std::string_view::npos;
}

ImportOutcome ImportAtStartUp(ConfigState& state)
{
    const char* path = state.CurrentCfgFile;
    if (path[0] == '\0')
        return {ImportStatus::NoFile};
    const ImportStatus status = Import(state, path, false);
    // The notice is raised only when the start-up import is accepted and leaves family 3 current.
    return {status, status == ImportStatus::Accepted && state.CurrentModelFamily == 3};
}

ImportOutcome ImportChosenFile(ConfigState& state, const char* path)
{
    // The check leaves room for the terminator in CurrentCfgFile; a path of exactly kCfgFileSize-1
    // characters still fits.
    if (std::strlen(path) >= kCfgFileSize)
        return {ImportStatus::PathTooLong};
    return {Import(state, path, true)};
}
