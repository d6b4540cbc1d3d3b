// Import of any bytes as a configuration file: the "[StbCfg]" test decides
// acceptance, an accepted file leaves a known family and DRM supplier, and
// every family's reader stores what the reading rules give for each key: a
// text cut to its bound and terminated, an integer parsed by the documented
// rule (written out again here) and cut to its field's width.
#include "config/config_import.h"
#include "config/config_read_observer.h"
#include "config/config_readers.h"
#include "fuzz/scratch_file.h"
#include "ini/profile.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Optional blanks, an optional sign, then 0x, 0o or 0b (lower case) for
// hexadecimal, octal or binary digits, otherwise decimal digits, up to the
// first that does not belong, wrapping to 32 bits.
uint32_t ProfileInteger(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    uint32_t base = 10;
    const std::string_view prefix = text.substr(i, 2);
    if (prefix == "0x" || prefix == "0o" || prefix == "0b") {
        base = prefix[1] == 'x' ? 16 : prefix[1] == 'o' ? 8 : 2;
        i += 2;
    }
    uint32_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        uint32_t digit = 99;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        if (digit >= base)
            break;
        value = value * base + digit;
    }
    return negative ? 0u - value : value;
}

int64_t CutToWidth(uint32_t value, std::size_t width, bool isSigned)
{
    switch (width) {
    case 1: return isSigned ? static_cast<int64_t>(static_cast<int8_t>(value)) : static_cast<uint8_t>(value);
    case 2: return isSigned ? static_cast<int64_t>(static_cast<int16_t>(value)) : static_cast<uint16_t>(value);
    case 4: return isSigned ? static_cast<int64_t>(static_cast<int32_t>(value)) : value;
    default: Fail("an integer field of " + std::to_string(width) + " bytes");
    }
}

class ReadingCheck : public ConfigReadObserver {
public:
    void OnKeyRead(const KeyReading& r) override
    {
        const std::string where = std::string("[") + r.section + "] " + r.key;
        if (r.kind == KeyReading::Kind::Text) {
            if (r.limit == 0)
                Fail(where + ": a text field without room");
            std::string source = r.present ? r.fileValue : r.defaultValue;
            source = source.substr(0, source.find('\0'));
            if (r.storedText != source.substr(0, r.limit - 1))
                Fail(where + ": stored '" + r.storedText + "' for '" + source + "'");
            return;
        }
        const std::string value = r.present ? r.fileValue : "";
        const uint32_t expected = value.empty() ? static_cast<uint32_t>(std::stoll(r.defaultValue))
                                                : ProfileInteger(value);
        if (r.number != expected)
            Fail(where + ": '" + value + "' read as " + std::to_string(r.number) + ", not " + std::to_string(expected));
        if (!r.ruleApplied && r.storedNumber != CutToWidth(r.number, r.limit, r.signedField))
            Fail(where + ": " + std::to_string(r.number) + " stored as " + std::to_string(r.storedNumber));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const ScratchFile file("cfg.ini");
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    file.Put(bytes);

    const bool marked = std::strstr(bytes.substr(0, 100).c_str(), "[StbCfg]") != nullptr;
    const auto expectAccepted = [marked](const ImportOutcome& outcome, const char* how) {
        if ((outcome.status == ImportStatus::Accepted) != marked)
            Fail(std::string(how) + ": status " + std::to_string(static_cast<int>(outcome.status)) + " for a file " +
                 (marked ? "with" : "without") + " the mark");
    };
    ConfigState remembered;
    if (file.Path().size() >= sizeof remembered.CurrentCfgFile)
        Fail("the scratch file's path does not fit CurrentCfgFile: " + file.Path());
    std::strcpy(remembered.CurrentCfgFile, file.Path().c_str());
    expectAccepted(ImportAtStartUp(remembered), "start-up load");

    ConfigState state;
    expectAccepted(ImportChosenFile(state, file.Path().c_str()), "chosen file");
    if (marked) {
        if (state.CurrentModelFamily < 0 || state.CurrentModelFamily > 5)
            Fail("family " + std::to_string(state.CurrentModelFamily));
        if (state.CurrentDrmSupplier != kDrmNone && state.CurrentDrmSupplier != kDrmIrdeto &&
            state.CurrentDrmSupplier != kDrmVerimatrix)
            Fail("DRM supplier " + std::to_string(state.CurrentDrmSupplier));
        if (std::strcmp(state.CurrentCfgFile, file.Path().c_str()) != 0)
            Fail("the file's path was not kept");
    }

    // Every family's reader, whatever the file says its family is.
    const ProfileFile parsed = ProfileFile::Load(file.Path().c_str());
    for (ModelFamily family = 0; family <= 5; ++family) {
        ConfigState each;
        each.CurrentModelFamily = family;
        ReadingCheck check;
        ReadConfigOfCurrentFamily(each, parsed, true, check);
    }
    return 0;
}
