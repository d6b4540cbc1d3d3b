#include "config/config_import.h"

#include "config/config_readers.h"
#include "platform/profile.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t kMarkWindow = 100;

void DecideFamily(ConfigState& state, const char* path, bool includeR420V5)
{
    char stbType[kStbTypeSize] = {};
    GetPrivateProfileStringA("Other", "StbType", "", stbType, sizeof stbType, path);
    if (stbType[0] == '\0') {
        state.CurrentModelFamily = 0;
        return;
    }
    if (const auto family = FamilyOfModelText(stbType, includeR420V5))
        state.CurrentModelFamily = *family;
}

} // namespace

std::optional<bool> HasStbCfgMark(const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return std::nullopt;
    char head[kMarkWindow + 1] = {};
    const std::size_t n = std::fread(head, 1, kMarkWindow, file);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        return std::nullopt;
    head[n] = '\0';
    return std::strstr(head, "[StbCfg]") != nullptr;
}

ImportOutcome ImportAtStartUp(ConfigState& state)
{
    const char* path = state.CurrentCfgFile;
    if (path[0] == '\0')
        return {ImportStatus::NoFile};
    const auto marked = HasStbCfgMark(path);
    if (!marked)
        return {ImportStatus::CannotOpen};
    if (!*marked)
        return {ImportStatus::NotConfigFile};
    DecideFamily(state, path, false);
    ReadConfigOfCurrentFamily(state, path, false);
    state.CfgFileLoaded = true;
    return {ImportStatus::Accepted, state.CurrentModelFamily == 3};
}

ImportOutcome ImportChosenFile(ConfigState& state, const char* path)
{
    if (std::strlen(path) >= kCfgFileSize)
        return {ImportStatus::PathTooLong};
    const auto marked = HasStbCfgMark(path);
    if (!marked)
        return {ImportStatus::CannotOpen};
    if (!*marked)
        return {ImportStatus::NotConfigFile};
    std::memset(state.CurrentCfgFile, 0, kCfgFileSize);
    std::memcpy(state.CurrentCfgFile, path, std::strlen(path));
    DecideFamily(state, path, true);
    ReadConfigOfCurrentFamily(state, path, true);
    state.CfgFileLoaded = true;
    return {ImportStatus::Accepted};
}
