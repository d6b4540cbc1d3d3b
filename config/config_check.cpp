/*
 * Checks a configuration file by running the station's own readers over it with an observer that
 * records every key read, then judging each reading and each section of the file. CheckConfigFile
 * reads the bytes, and Checker::Run works in a fixed order. It decides the model family, lists the
 * file's sections, reads the keys as the station would, then checks the file's encoding, whether
 * the station accepts it, and which sections and keys no reader uses. The readings gathered while
 * reading feed the later unread-key checks. Findings and notes collect in one ConfigCheck that Run
 * moves out.
 */
#include "config/config_check.h"

#include "config/address_format.h"
#include "config/config_import.h"
#include "config/config_read_observer.h"
#include "config/config_readers.h"
#include "config/name_suggestion.h"
#include "config/profile_queries.h"
#include "config/text_encoding.h"
#include "ini/profile.h"
#include "ini/profile_syntax.h"
#include "safefile/file_error_text.h"
#include "safefile/file_replacement.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <map>
#include <set>

namespace {

constexpr const char* kRecordSection = "StbCfg";
constexpr const char* kOtherSection = "Other";
constexpr const char* kPhoneSection = "VideoPhone";
constexpr const char* kModelKey = "StbType";
// Keys a configuration file may hold that change nothing in the record.
constexpr const char* kKeysWithoutEffect[] = {"ProxyHttpPort", "ProxyFTPPort", "ProxySecurePort"};

// Observer that appends each KeyReading in the order the readers report them; the vector belongs
// to the caller and must outlive the Collector.
class Collector : public ConfigReadObserver {
public:
    explicit Collector(std::vector<KeyReading>& readings) : readings_(readings) {}
    void OnKeyRead(const KeyReading& reading) override { readings_.push_back(reading); }

private:
    std::vector<KeyReading>& readings_;
};

std::string Quoted(std::string_view text)
{
    std::string quoted(1, '"');
    quoted.append(text).push_back('"');
    return quoted;
}

// Passwords, keys and PINs are checked like every value but never printed:
// a report ends up in terminals, logs and tickets.
constexpr const char* kHidden = "<hidden>";

// Lowercases the name byte by byte and looks for password-like parts anywhere in it, or "pw" at
// its end, so names such as StbPwd, AuthKey and UserPw all count as secret.
bool IsSecretKey(std::string_view key)
{
    std::string lower(key);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto has = [&](std::string_view part) { return lower.find(part) != std::string::npos; };
    return has("pwd") || has("pass") || has("psw") || has("secret") || has("key") || has("pin") ||
           has("密码") || has("口令") || (lower.size() >= 2 && lower.compare(lower.size() - 2, 2, "pw") == 0);
}

// A value as a report line shows it: quoted, or hidden when the key is secret.
std::string Shown(std::string_view key, std::string_view value)
{
    // An empty secret is shown as "" because it reveals nothing, and an unset password stays
    // visible as unset.
    return IsSecretKey(key) && !value.empty() ? kHidden : Quoted(value);
}

// Builds, for example, "family 2" or "families 1, 3, 5"; the set keeps the numbers in ascending
// order.
std::string FamilyList(const std::set<ModelFamily>& families)
{
    std::string text = families.size() == 1 ? "family " : "families ";
    for (auto it = families.begin(); it != families.end(); ++it)
        text += (it == families.begin() ? "" : ", ") + std::to_string(*it);
    return text;
}

// The number a whole text spells in the forms the INI layer reads (decimal,
// or 0x, 0o, 0b digits after an optional sign); none when it spells none.
std::optional<long long> SpelledNumber(std::string_view text)
{
    // Takes at most one sign; from_chars on an unsigned type accepts no sign of its own, so "--5"
    // and "+-5" spell nothing.
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // The size above 2 requires a digit after the prefix: "0x" alone stays in base 10 and fails at
    // 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'o' || text[1] == 'b')) {
        base = text[1] == 'x' ? 16 : text[1] == 'o' ? 8 : 2;
        text.remove_prefix(2);
    }
    unsigned long long magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    // Fails on no digits, any unread trailing byte, or a magnitude above the largest long long,
    // for either sign.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        magnitude > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
        return std::nullopt;
    const auto value = static_cast<long long>(magnitude);
    return negative ? -value : value;
}

// Accepts anything a 32-bit field could be written from in either reading, from -2147483648 up to
// 4294967295, so both -1 and 0xFFFFFFFF pass.
bool FitsIn32Bits(long long value) { return value >= std::numeric_limits<int32_t>::min() && value <= 0xFFFFFFFFLL; }

// ASCII and GBK texts pass silently. UTF-8 is reported because its bytes reach the box unchanged
// and are read as code page 936, and invalid sequences because code page 936 has no reading for
// them.
void CheckEncoding(std::string_view text, std::vector<std::string>& findings)
{
    switch (ClassifyText(text)) {
    case TextEncoding::Utf8: findings.push_back("UTF-8 text: the box gets these bytes as code page 936"); break;
    case TextEncoding::Invalid: findings.push_back("byte sequences that code page 936 does not have"); break;
    case TextEncoding::Ascii:
    case TextEncoding::Gbk: break;
    }
}

// The address as the station keeps it: the box would get a malformed one as
// it is. A MAC field without its serial number is what the file holds after
// every box, worth knowing once.
void CheckAddress(const KeyReading& r, CheckedKey& key)
{
    // Only keys listed in the address table are checked, and against storedText, the value as the
    // station keeps it and the box would get it.
    const auto kind = AddressKindOf(r.section, r.key);
    if (!kind)
        return;
    if (auto fault = AddressFault(*kind, r.storedText))
        key.findings.push_back(std::move(*fault));
    else if (*kind == AddressKind::Mac && r.storedText == kNoMacText)
        key.notes.push_back("no MAC address, as after every box: the next box's MAC address comes from its "
                            "serial number alone");
}

// A key of a missing section is left to the section's own finding.
void MarkMissing(CheckedKey& key, bool sectionPresent, bool empty = false)
{
    // With the section absent, the default is only a note, since CheckSections already reports the
    // section as missing; with the section present, a missing or empty key is a finding.
    if (!sectionPresent)
        key.notes.push_back("default: no section [" + key.section + "]");
    else
        key.findings.push_back(empty ? "empty: default" : "missing: default");
}

CheckedKey CheckText(const KeyReading& r, bool sectionPresent)
{
    // The value column shows storedText, the value as kept; the file's own text appears only in
    // findings.
    CheckedKey key{r.section, r.key, Shown(r.key, r.storedText), {}, {}};
    if (!r.present) {
        MarkMissing(key, sectionPresent);
        return key;
    }
    // A stored text shorter than the file's value means the reader cut it: a 40-byte value kept as
    // 31 bytes gives "cut to 31 bytes from 40".
    if (r.storedText.size() < r.fileValue.size())
        key.findings.push_back("cut to " + std::to_string(r.storedText.size()) + " bytes from " +
                               std::to_string(r.fileValue.size()) + ": " + Shown(r.key, r.fileValue));
    // Encoding is judged on the file's full value, so bytes lost to the cut still count.
    CheckEncoding(r.fileValue, key.findings);
    CheckAddress(r, key);
    return key;
}

CheckedKey CheckInteger(const KeyReading& r, bool sectionPresent)
{
    const bool secret = IsSecretKey(r.key);
    CheckedKey key{r.section, r.key, secret ? kHidden : std::to_string(r.storedNumber), {}, {}};
    // limit is the field's size in bytes: a limit of 2 with signedField gives "16-bit signed".
    const std::string bits = std::to_string(r.limit * 8) + "-bit " + (r.signedField ? "signed" : "unsigned");
    // A present but empty value is handled like a missing key, but reported as "empty: default".
    if (!r.present || r.fileValue.empty()) {
        MarkMissing(key, sectionPresent, r.present);
        return key;
    }
    const bool negativeText = r.fileValue[0] == '-';
    // A value written with a minus sign is shown as the signed 32-bit reading of number, so a
    // file's -1 prints as -1 and not as its unsigned bits.
    const std::string number = negativeText ? std::to_string(static_cast<int32_t>(r.number)) : std::to_string(r.number);
    const std::string stored = std::to_string(r.storedNumber);
    // Told as the value the field keeps, which the line shows, with the
    // number the INI layer read where the two differ.
    std::string read = key.value;
    if (number != stored && !secret)
        read += r.ruleApplied ? " (" + number + " in the file means " + key.value + ")"
                              : " (the " + bits + " field keeps the low bits of " + number + ")";
    const std::string inFile = secret ? kHidden : r.fileValue;
    const std::string quoted = secret ? kHidden : Quoted(r.fileValue);
    // Checks run from worst to mildest and at most one is reported. For example, 300 in an 8-bit
    // unsigned field is a number, fits in 32 bits, matches number and has no rule, so it reaches
    // the last case: "stored as 44".
    const auto spelled = SpelledNumber(r.fileValue);
    if (!spelled)
        key.findings.push_back(quoted + " is not a number: read as " + read);
    else if (!FitsIn32Bits(*spelled))
        key.findings.push_back(inFile + " does not fit 32 bits: read as " + read);
    else if (static_cast<uint32_t>(*spelled) != r.number)
        key.findings.push_back(quoted + " is read as " + read);
    else if (r.ruleApplied)
        key.notes.push_back(inFile + " in the file means " + key.value);
    else if (r.storedNumber != *spelled)
        key.findings.push_back(inFile + " does not fit the " + bits + " field: stored as " + key.value);
    return key;
}

// Which families read each key, by section, from the readers themselves.
using KeyCatalogue = std::map<std::string, std::map<std::string, std::set<ModelFamily>>>;

// Runs every family's readers from 0 to 5, so the catalogue holds each key some family reads, with
// the families that read it; ExplainUnread uses it to tell a key meant for another family from a
// misspelling.
KeyCatalogue CatalogueOfAllFamilies()
{
    KeyCatalogue catalogue;
    for (ModelFamily family = 0; family <= 5; ++family) {
        std::vector<KeyReading> readings;
        Collector collector(readings);
        ObserveFamilyKeys(family, collector);
        for (const KeyReading& r : readings)
            catalogue[r.section][r.key].insert(family);
    }
    return catalogue;
}

std::vector<std::string> NamesOf(const std::map<std::string, std::set<ModelFamily>>& keys)
{
    std::vector<std::string> names;
    for (const auto& entry : keys)
        names.push_back(entry.first);
    return names;
}

// Matches with SameName and returns the stored spelling, so callers go on with the known name and
// not the file's.
const std::string* FindName(const std::vector<std::string>& names, std::string_view name)
{
    const auto it = std::find_if(names.begin(), names.end(), [&](const std::string& n) { return SameName(n, name); });
    return it != names.end() ? &*it : nullptr;
}

class Checker {
public:
    // file_ is built from bytes_, which is declared before it and so is set first.
    explicit Checker(std::string bytes) : bytes_(std::move(bytes)), file_(ProfileFile::FromBytes(bytes_)) {}

    ConfigCheck Run(std::optional<ModelFamily> chosenFamily)
    {
        // DecideFamily comes first because the reading depends on check_.family. The section list
        // comes before reading so each key can tell whether its section exists. CheckSections
        // needs readings_ and recordRead_ from the reading.
        DecideFamily(chosenFamily);
        sectionsInFile_ = NameList(file_, nullptr);
        ReadAsTheStationDoes();
        CheckFileEncoding();
        CheckAcceptance();
        CheckSections();
        // check_ is moved out, so a Checker gives one result.
        return std::move(check_);
    }

private:
    void DecideFamily(std::optional<ModelFamily> chosen)
    {
        // An absent or empty StbType reads as family 0 without a finding.
        char stbType[kStbTypeSize] = {};
        file_.GetString(kOtherSection, kModelKey, "", stbType, sizeof stbType);
        const std::string named = stbType[0] == '\0' ? "" : ", StbType " + Quoted(stbType);
        const std::optional<ModelFamily> declared =
            stbType[0] == '\0' ? std::optional<ModelFamily>(0) : FamilyOfModelText(stbType, true);
        // An explicit family wins even over a StbType that names no known model, and then no
        // finding is added about it.
        if (chosen) {
            check_.family = *chosen;
            check_.familySource = "--family" + named;
        } else if (declared) {
            check_.family = *declared;
            check_.familySource = stbType[0] == '\0' ? "no StbType" : "StbType " + Quoted(stbType);
        } else {
            check_.family = 0;
            check_.familySource = "StbType " + Quoted(stbType);
            check_.findings.push_back("StbType " + Quoted(stbType) +
                                      " names no model the station knows: it keeps the family of the file "
                                      "loaded before; checked as family 0 (choose one with --family)");
        }
    }

    void ReadAsTheStationDoes()
    {
        ConfigState state;
        state.CurrentModelFamily = check_.family;
        Collector collector(readings_);
        ReadConfigOfCurrentFamily(state, file_, true, collector);
        for (const KeyReading& r : readings_) {
            const bool sectionPresent = FindName(sectionsInFile_, r.section) != nullptr;
            check_.keys.push_back(r.kind == KeyReading::Kind::Text ? CheckText(r, sectionPresent)
                                                                   : CheckInteger(r, sectionPresent));
            // Records whether any key came from [StbCfg]; for a DRM family, none means DRMSupplier
            // chose no record reader.
            recordRead_ = recordRead_ || std::strcmp(r.section, kRecordSection) == 0;
        }
        if (!recordRead_ && IsDrmFamily(check_.family))
            check_.findings.push_back("DRMSupplier " + std::to_string(file_.GetInt(kRecordSection, "DRMSupplier", 0)) +
                                      " names no supplier the station knows (0 to 3): no record is read");
    }

    void CheckFileEncoding()
    {
        const std::string_view bytes = bytes_;
        // Reports at most one case, in this order: a UTF-16 byte-order mark, then any NUL byte,
        // then a UTF-8 mark (a note only). A UTF-16 file with a mark also holds NULs but is
        // reported once, as UTF-16.
        if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
            check_.findings.push_back(std::string("UTF-16") + (bytes[0] == '\xFF' ? "LE" : "BE") +
                                      " text: the station expects code page 936");
        else if (bytes.find('\0') != std::string_view::npos)
            check_.findings.push_back("NUL bytes (UTF-16 text without a byte-order mark?): a value ends at its "
                                      "first NUL");
        else if (bytes.starts_with("\xEF\xBB\xBF"))
            check_.notes.push_back("a UTF-8 byte-order mark at the start, which the station skips");
    }

    void CheckAcceptance()
    {
        // The refusal is kept apart from findings, and all other checks still run on a refused
        // file.
        if (!HasStbCfgMark(bytes_))
            check_.refusal = "the station refuses this file: \"[StbCfg]\" is not within its first 100 bytes";
    }

    std::vector<std::string> SectionsRead() const
    {
        // The sections the readers use for the decided family; [VideoPhone] is added only for
        // family 4.
        std::vector<std::string> sections = {kRecordSection, kOtherSection};
        if (check_.family == 4)
            sections.push_back(kPhoneSection);
        return sections;
    }

    void CheckSections()
    {
        const std::vector<std::string> read = SectionsRead();
        for (const std::string& section : read)
            if (FindName(sectionsInFile_, section) == nullptr)
                check_.findings.push_back("section [" + section + "] is missing: each of its keys takes its default");
        // Each section of the file either matches a section that is read, so its unread keys are
        // listed, or is [VideoPhone] outside family 4 (a note), or is unknown (a finding with the
        // nearest name that is read).
        const KeyCatalogue catalogue = CatalogueOfAllFamilies();
        for (const std::string& section : sectionsInFile_) {
            if (const std::string* known = FindName(read, section)) {
                // Without a record, the reason is already told; its keys need no list.
                if (recordRead_ || *known != kRecordSection)
                    CheckUnreadKeys(section, *known, catalogue);
            } else if (SameName(section, kPhoneSection))
                check_.notes.push_back("section [" + section + "] is read only for family 4");
            else {
                const auto nearest = NearestName(section, read);
                check_.findings.push_back("no reader uses section [" + section + "]" +
                                          (nearest ? "; did you mean [" + *nearest + "]?" : ""));
            }
        }
    }

    bool IsRead(const std::string& section, std::string_view key) const
    {
        // section is already the readers' spelling, found by FindName, so it must match exactly;
        // only the key goes through SameName.
        return std::any_of(readings_.begin(), readings_.end(),
                           [&](const KeyReading& r) { return r.section == section && SameName(r.key, key); });
    }

    // The section this family reads key from, other than section.
    std::optional<std::string> ReadElsewhere(const std::string& section, std::string_view key) const
    {
        for (const KeyReading& r : readings_)
            if (r.section != section && SameName(r.key, key))
                return std::string(r.section);
        return std::nullopt;
    }

    void CheckUnreadKeys(const std::string& nameInFile, const std::string& section, const KeyCatalogue& catalogue)
    {
        // Keys this family reads in this section, used as candidates for a spelling suggestion.
        std::vector<std::string> readHere;
        for (const KeyReading& r : readings_)
            if (r.section == section)
                readHere.push_back(r.key);
        // Walks the keys under the file's own spelling of the section but compares against the
        // readers' spelling; StbType in [Other] is skipped because DecideFamily has already read
        // it.
        for (const std::string& key : NameList(file_, nameInFile.c_str())) {
            if (IsRead(section, key) || (section == kOtherSection && SameName(key, kModelKey)))
                continue;
            const auto value = ValueInFile(file_, nameInFile.c_str(), key.c_str());
            // A key without a value in the file is shown as an empty value.
            CheckedKey unread{section, key, Shown(key, value.value_or("")), {}, {}};
            // at() throws for a section no family reads; the sections reaching here come from
            // SectionsRead.
            ExplainUnread(unread, catalogue.at(section), readHere);
            check_.unreadKeys.push_back(std::move(unread));
        }
    }

    // Why no reader of the family uses the key: meant for another family or
    // supplier, put in the wrong section, or most likely misspelt.
    void ExplainUnread(CheckedKey& unread, const KeyCatalogue::mapped_type& known,
                       const std::vector<std::string>& readHere) const
    {
        const std::string& key = unread.key;
        const auto family =
            std::find_if(known.begin(), known.end(), [&](const auto& k) { return SameName(k.first, key); });
        // The port keys in [StbCfg] are known to change nothing, so they get a note before any
        // other explanation.
        const bool withoutEffect = unread.section == kRecordSection &&
                                   std::any_of(std::begin(kKeysWithoutEffect), std::end(kKeysWithoutEffect),
                                               [&](const char* k) { return SameName(k, key); });
        if (withoutEffect)
            unread.notes.push_back("has no effect on the record");
        else if (family != known.end())
            unread.notes.push_back(family->second.count(check_.family) != 0
                                       ? "read only with another DRMSupplier"
                                       : "read only for " + FamilyList(family->second));
        else if (const auto other = ReadElsewhere(unread.section, key))
            unread.findings.push_back("read from section [" + *other + "], not from [" + unread.section + "]");
        else {
            // Suggests from the keys this family reads in the section or, when it reads none
            // there, from every key any family reads in it.
            const auto nearest = NearestName(key, readHere.empty() ? NamesOf(known) : readHere);
            unread.findings.push_back("no reader uses this key" +
                                      (nearest ? "; did you mean " + *nearest + "?" : std::string()));
            // A misspelt secret is still a secret, whichever family reads it.
            for (const auto& near : {nearest, NearestName(key, NamesOf(known))})
                if (near && IsSecretKey(*near) && unread.value != Quoted(""))
                    unread.value = kHidden;
        }
    }

    std::string bytes_;
    const ProfileFile file_;
    std::vector<std::string> sectionsInFile_;
    ConfigCheck check_;
    std::vector<KeyReading> readings_;
    // Set by ReadAsTheStationDoes and read by CheckSections.
    bool recordRead_ = false;
};

} // namespace

std::size_t ConfigCheck::FindingCount() const
{
    // Counts the file-wide findings plus every key's findings, read or unread; notes and a refusal
    // are not counted.
    std::size_t count = findings.size();
    for (const auto* list : {&keys, &unreadKeys})
        for (const CheckedKey& key : *list)
            count += key.findings.size();
    return count;
}

ConfigCheckResult CheckConfigFile(const std::string& path, std::optional<ModelFamily> family)
{
    ConfigCheckResult result;
    std::string bytes;
    const ReadResult read = ReadRegularFile(path.c_str(), bytes);
    // Only a file that was read is checked; a missing file is reported as ENOENT, and any other
    // failure takes the text of the current errno.
    if (read == ReadResult::Read)
        result.check = Checker(std::move(bytes)).Run(family);
    else
        result.readError = ReadErrorText(read == ReadResult::Missing ? ENOENT : errno);
    return result;
}
