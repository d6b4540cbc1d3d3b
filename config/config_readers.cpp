/*
 * Fills the per-family configuration records and the station settings from a parsed INI file.
 * ReadFamily or a public reader picks a record. ReadRecord then reads section "StbCfg" key by key
 * through a SectionReader, adding the WLAN, VideoPhone, CA or DRM keys its record type has, and
 * ReadOther reads section "Other". Families 2 and 5 go through ReadDrmFile, which first looks up
 * DRMSupplier to choose among three DRM records. When an observer is passed, it hears of every key
 * in reading order, which is how ObserveFamilyKeys lists a family's keys from an empty file.
 */
#include "config/config_readers.h"

#include "config/config_read_observer.h"
#include "config/profile_queries.h"

#include <cstring>
#include <optional>
#include <string>
#include <type_traits>

namespace {

// A reader rule that gives a number another meaning before the field takes it.
using IntRule = unsigned (*)(unsigned);
// ZeroMeansOne serves TVStandard and OneMeansZero serves Language in the DRM families; every other
// value passes unchanged.
unsigned ZeroMeansOne(unsigned value) { return value == 0 ? 1 : value; }
unsigned OneMeansZero(unsigned value) { return value == 1 ? 0 : value; }

// Key-by-key reads of one section of a parsed file, told to an observer when
// there is one.
class SectionReader {
public:
    // Keeps references only, so the file and the section text must outlive the reader and every
    // IntRead it hands out.
    SectionReader(const ProfileFile& file, const char* section, ConfigReadObserver* observer)
        : file_(file), section_(section), observer_(observer)
    {
    }

    // At most bound-1 bytes; the rest of the field is cleared so no earlier
    // file's bytes travel behind the terminator.
    template <std::size_t N>
    void Text(const char* key, const char* def, char (&field)[N], unsigned bound = N) const
    {
        static_assert(N > 0);
        // The smaller of bound and the field size wins: with N 20 and bound 32 the limit is 20, so
        // a larger bound cannot overrun the field.
        const unsigned limit = bound < N ? bound : static_cast<unsigned>(N);
        std::memset(field, 0, N);
        file_.GetString(section_, key, def, field, limit);
        if (observer_ == nullptr)
            return;
        KeyReading reading = Observed(key, KeyReading::Kind::Text, def);
        reading.limit = limit;
        // strnlen stops at N, so a field left without a terminator still gives a bounded text.
        reading.storedText.assign(field, strnlen(field, N));
        observer_->OnKeyRead(reading);
    }

    // An integer read takes the type of the field it is assigned to, which
    // keeps its low bits; the observer hears what the field keeps.
    class IntRead {
    public:
        // The integer is fetched once, here. The conversion below only applies the rule and
        // narrows the result to the field's type.
        IntRead(const SectionReader& reader, const char* key, int def, IntRule rule)
            : reader_(reader), key_(key), def_(def), rule_(rule), number_(reader.file_.GetInt(reader.section_, key, def))
        {
        }

        // Converting to the assigned field's type is what tells the observer the field's width and
        // signedness. Example: a file value 300 assigned to a uint8_t field stores 44, and the
        // observer gets number 300 and storedNumber 44.
        template <class Field>
        operator Field() const
        {
            static_assert(std::is_integral_v<Field>);
            const unsigned value = rule_ != nullptr ? rule_(number_) : number_;
            const auto stored = static_cast<Field>(value);
            if (reader_.observer_ != nullptr) {
                KeyReading reading = reader_.Observed(key_, KeyReading::Kind::Integer, std::to_string(def_));
                reading.limit = sizeof(Field);
                reading.number = number_;
                // This compares after the rule and before narrowing, so truncation alone never
                // sets ruleApplied.
                reading.ruleApplied = value != number_;
                reading.signedField = std::is_signed_v<Field>;
                reading.storedNumber = stored;
                reader_.observer_->OnKeyRead(reading);
            }
            return stored;
        }

    private:
        const SectionReader& reader_;
        const char* key_;
        int def_;
        IntRule rule_;
        unsigned number_;
    };

    // A discarded result still reads the key but never tells the observer, because the notice is
    // given only in the conversion.
    [[nodiscard]] IntRead Int(const char* key, int def, IntRule rule = nullptr) const
    {
        return IntRead(*this, key, def, rule);
    }

private:
    KeyReading Observed(const char* key, KeyReading::Kind kind, std::string def) const
    {
        KeyReading reading;
        reading.section = section_;
        reading.key = key;
        reading.kind = kind;
        reading.defaultValue = std::move(def);
        // Presence and the raw text come from ValueInFile, a lookup apart from the read that
        // filled the field.
        if (auto value = ValueInFile(file_, section_, key)) {
            reading.present = true;
            reading.fileValue = std::move(*value);
        }
        return reading;
    }

    const ProfileFile& file_;
    const char* section_;
    ConfigReadObserver* observer_;
};

template <class Rec>
void ReadWlanBlock(const SectionReader& in, Rec& r)
{
    // Every layout except StbConfigBasic reads this block; each bound caps its read at or below
    // the field size.
    in.Text("Version", "", r.Version, 32);
    r.UsingWLAN = in.Int("UsingWLAN", 0);
    r.EncryptionMethod = in.Int("EncryptionMethod", 0);
    in.Text("AccessPoint", "", r.AccessPoint, 32);
    in.Text("EncryptionKey", "", r.EncryptionKey, 32);
    in.Text("ACSAddress", "", r.ACSAddress, 64);
    in.Text("ACSUserName", "", r.ACSUserName, 32);
    in.Text("ACSPassword", "", r.ACSPassword, 32);
}

void ReadVideoPhone(const SectionReader& in, StbConfigPhone& r)
{
    // These keys come from section "VideoPhone", not "StbCfg", through the reader ReadRecord
    // passes in for it.
    in.Text("btname", "", r.btname, 32);
    in.Text("pin", "", r.pin, 16);
    r.brightness = in.Int("brightness", 0);
    r.whiteness = in.Int("whiteness", 0);
    r.contrast = in.Int("contrast", 0);
    r.color = in.Int("color", 0);
    in.Text("username", "", r.username, 32);
    in.Text("userno", "", r.userno, 32);
    in.Text("password", "", r.password, 16);
    r.sendvideo = in.Int("sendvideo", 0);
    r.audioout = in.Int("audioout", 0);
    r.callport = in.Int("callport", 0);
    r.callrate = in.Int("callrate", 0);
    r.linktest = in.Int("linktest", 0);
    r.callip = in.Int("callip", 0);
    r.hint = in.Int("hint", 0);
    in.Text("proxysvraddr", "", r.proxysvraddr, 20);
    in.Text("regsvraddr", "", r.regsvraddr, 16);
    r.proxysvrport = in.Int("proxysvrport", 0);
    r.regsvrport = in.Int("regsvrport", 0);
}

// The "StbCfg" keys of any layout, in the order the readers read them; the
// DRM families read "dog", "update" and "fast" among the proxy keys.
template <class Rec>
void ReadRecord(const ProfileFile& file, Rec& r, ModelFamily family, ConfigReadObserver* observer)
{
    const SectionReader in(file, "StbCfg", observer);
    const bool drm = IsDrmFamily(family);
    // The lambdas let dog, update and fast be read at either of two places in the key order with
    // the same defaults.
    auto readDog = [&] { r.dog = in.Int("dog", 80); };
    auto readUpdate = [&] { r.update = in.Int("update", 22); };
    // fast defaults to 80 in the DRM families and to 0 otherwise.
    auto readFast = [&] { r.fast = in.Int("fast", drm ? 80 : 0); };

    in.Text("MacAddr", "", r.MacAddr, 20);
    r.NetType = in.Int("NetType", 0);
    r.ConTimeout = in.Int("ConTimeout", 0);
    in.Text("PppoeUser", "", r.PppoeUser, 32);
    in.Text("PppoePwd", "", r.PppoePwd, 32);
    in.Text("DHCPPUser", "", r.DHCPPUser, 32);
    in.Text("DHCPPPw", "", r.DHCPPPw, 32);
    in.Text("IpAddr", "", r.IpAddr, 20);
    in.Text("NetMask", "", r.NetMask, 20);
    in.Text("GateWay", "", r.GateWay, 20);
    in.Text("DNS", "", r.DNS, 20);
    in.Text("HomePage", "", r.HomePage, 128);
    r.ProxyFlag = in.Int("ProxyFlag", 0);
    r.AcceptCookie = in.Int("AcceptCookie", 0);
    in.Text("VersionServer", "", r.VersionServer, 128);
    in.Text("ConfigServer", "", r.ConfigServer, 128);
    in.Text("TimeServer", "", r.TimeServer, 128);
    r.TimeZone = in.Int("TimeZone", 0);
    in.Text("ProxyHttpIP", "", r.ProxyHttpIP, 20);
    // DRM families read dog right after ProxyHttpIP, update after ProxyFTPIP and fast after
    // ProxySecureIP, while other families read the three at the end. Only the order the observer
    // sees differs, not the values.
    if (drm)
        readDog();
    in.Text("ProxyFTPIP", "", r.ProxyFTPIP, 20);
    if (drm)
        readUpdate();
    in.Text("ProxySecureIP", "", r.ProxySecureIP, 18);
    if (drm)
        readFast();
    // With no bound given, the limit is the whole field.
    in.Text("ProxyExcept", "", r.ProxyExcept); // 256 bytes, family 1: 28
    // Non-DRM families default ProductID to a string of zeros, DRM families to empty.
    in.Text("ProductID", drm ? "" : "0000000000000000", r.ProductID, 64);
    // Family 0 reads the key spelled "AucLience", every other family "AucLicence", into the same
    // field.
    in.Text(family == 0 ? "AucLience" : "AucLicence", "", r.AucLicence, 256);
    r.Language = in.Int("Language", 0, drm ? OneMeansZero : nullptr);
    r.TVStandard = in.Int("TVStandard", 0, ZeroMeansOne);
    r.Em10Mode = in.Int("Em10Mode", 0);
    r.Volume = in.Int("Volume", 0);
    in.Text("ServiceUser", "", r.ServiceUser, 32);
    in.Text("ServicePwd", "", r.ServicePwd, 20);

    // if constexpr picks the blocks at compile time from the record type, so each layout's
    // instantiation touches only fields it has.
    if constexpr (!std::is_same_v<Rec, StbConfigBasic>)
        ReadWlanBlock(in, r);
    if constexpr (std::is_same_v<Rec, StbConfigPhone>)
        ReadVideoPhone(SectionReader(file, "VideoPhone", observer), r);
    if constexpr (std::is_same_v<Rec, StbConfigCa>) {
        r.DRMSupplier = in.Int("DRMSupplier", 0);
        r.CA_SVRPort = in.Int("CA_SVRPort", 0);
        r.CA_TV_EMMPort = in.Int("CA_TV_EMMPort", 0);
        r.CA_VOD_EMMPort = in.Int("CA_VOD_EMMPort", 0);
        r.CA_Version_SVRPort = in.Int("CA_Version_SVRPort", 0);
        in.Text("CA_SVRAddr", "", r.CA_SVRAddr, 20);
        in.Text("CA_TV_EMMAddr", "", r.CA_TV_EMMAddr, 20);
        in.Text("CA_VOD_EMMAddr", "", r.CA_VOD_EMMAddr, 20);
        in.Text("CA_Version_SVRAddr", "", r.CA_Version_SVRAddr, 20);
    }
    // The DRM layout stores DRMSupplier as a field too; ReadDrmFile has already read it once to
    // pick the record.
    if constexpr (std::is_same_v<Rec, StbConfigDrm>)
        r.DRMSupplier = in.Int("DRMSupplier", 0);

    if (!drm) {
        readDog();
        readUpdate();
        readFast();
    }
}

// Section "Other"; the family-0 reader keeps ProductGroup as it was.
void ReadOther(const ProfileFile& file, StationSettings& s, ModelFamily family, ConfigReadObserver* observer)
{
    const SectionReader in(file, "Other", observer);
    in.Text("InitIP", "", s.InitIP, 20);
    in.Text("SysPwd", "", s.SysPwd, 8);
    s.AutoMac = in.Int("AutoMac", 1);
    s.AutoIp = in.Int("AutoIp", 0);
    // AutoProID defaults to 0 in the DRM families and to 1 otherwise, while AutoMac defaults to 1
    // for all.
    s.AutoProID = in.Int("AutoProID", IsDrmFamily(family) ? 0 : 1);
    // Family 0 leaves ProductGroup untouched. Other families read at most three characters into
    // it, with "001" as the default.
    if (family != 0)
        in.Text("ProductGroup", "001", s.ProductGroup, 4);
}

template <class Rec>
void ReadFile(const ProfileFile& file, Rec* record, StationSettings* settings, ModelFamily family,
              ConfigReadObserver* observer)
{
    // Either pointer may be null to skip its part; with both null nothing is read.
    if (record != nullptr)
        ReadRecord(file, *record, family, observer);
    if (settings != nullptr)
        ReadOther(file, *settings, family, observer);
}

void ReadDrmFile(const ProfileFile& file, ConfigState& state, StationSettings* settings, ConfigReadObserver* observer)
{
    // This value is read straight from the file before any record is chosen, so the observer hears
    // nothing here. The record read reports DRMSupplier later.
    const unsigned supplier = file.GetInt("StbCfg", "DRMSupplier", 0);
    StbConfigDrm* record = nullptr;
    switch (supplier) {
    // Supplier 1 shares the record of supplier 0 and is stored as kDrmNone.
    case kDrmNone:
    case kDrmOrvik:
        state.CurrentDrmSupplier = kDrmNone;
        record = &state.DrmSupplier0Record;
        break;
    case kDrmIrdeto:
        state.CurrentDrmSupplier = kDrmIrdeto;
        record = &state.DrmSupplier2Record;
        break;
    case kDrmVerimatrix:
        state.CurrentDrmSupplier = kDrmVerimatrix;
        record = &state.DrmSupplier3Record;
        break;
    default: break; // unknown supplier: no record, CurrentDrmSupplier unchanged
    }
    if (record != nullptr) {
        // Family 2 is passed even for family 5, so both families read with the family-2 key
        // choices and defaults.
        ReadRecord(file, *record, 2, observer);
        // Only Verimatrix reads the two VCI keys, and it reads them after the rest of the record.
        if (supplier == kDrmVerimatrix) {
            const SectionReader in(file, "StbCfg", observer);
            in.Text("CA_VCISVRAddr", "", record->CA_VCISVRAddr, 20);
            record->CA_VCISVRPort = in.Int("CA_VCISVRPort", 0);
        }
    }
    // Settings are read even when an unknown supplier left no record.
    if (settings != nullptr)
        ReadOther(file, *settings, 2, observer);
}

void ReadFamily(ConfigState& state, const ProfileFile& file, bool readSettings, ConfigReadObserver* observer)
{
    StationSettings* settings = readSettings ? &state.Settings : nullptr;
    // A family outside 0 to 5 reads nothing, settings included.
    switch (state.CurrentModelFamily) {
    case 0: ReadFile(file, &state.Family0Record, settings, 0, observer); break;
    case 1: ReadFile(file, &state.Family1Record, settings, 1, observer); break;
    case 2:
    case 5: ReadDrmFile(file, state, settings, observer); break;
    case 3: ReadFile(file, &state.Family3Record, settings, 3, observer); break;
    case 4: ReadFile(file, &state.Family4Record, settings, 4, observer); break;
    default: break;
    }
}

template <class Rec>
int ReadConfig(const char* path, Rec* record, StationSettings* settings, ModelFamily family)
{
    // The loaded file lives until the end of the full expression, which is long enough for the
    // whole read. The function returns 0 whatever the file held.
    ReadFile(ProfileFile::Load(path), record, settings, family, nullptr);
    return 0;
}

} // namespace

int ReadBasicConfig(const char* path, StbConfigBasic* record, StationSettings* settings)
{
    return ReadConfig(path, record, settings, 0);
}

int ReadWlanConfig(const char* path, StbConfigWlan* record, StationSettings* settings)
{
    return ReadConfig(path, record, settings, 1);
}

int ReadCaConfig(const char* path, StbConfigCa* record, StationSettings* settings)
{
    return ReadConfig(path, record, settings, 3);
}

int ReadPhoneConfig(const char* path, StbConfigPhone* record, StationSettings* settings)
{
    return ReadConfig(path, record, settings, 4);
}

int ReadDrmConfig(const char* path, ConfigState& state, StationSettings* settings)
{
    ReadDrmFile(ProfileFile::Load(path), state, settings, nullptr);
    return 0;
}

void ReadConfigOfCurrentFamily(ConfigState& state, const char* path, bool readSettings)
{
    ReadFamily(state, ProfileFile::Load(path), readSettings, nullptr);
}

void ReadConfigOfCurrentFamily(ConfigState& state, const ProfileFile& file, bool readSettings)
{
    ReadFamily(state, file, readSettings, nullptr);
}

void ReadConfigOfCurrentFamily(ConfigState& state, const ProfileFile& file, bool readSettings,
                               ConfigReadObserver& observer)
{
    ReadFamily(state, file, readSettings, &observer);
}

void ObserveFamilyKeys(ModelFamily family, ConfigReadObserver& observer)
{
    ConfigState state;
    state.CurrentModelFamily = family;
    if (!IsDrmFamily(family)) {
        // An empty file makes every key absent, so each observation shows the reader's default.
        ReadFamily(state, ProfileFile::FromBytes({}), true, &observer);
        return;
    }
    // Which keys the DRM families read depends on the supplier.
    for (const DRMSupplier supplier : {kDrmNone, kDrmIrdeto, kDrmVerimatrix})
        ReadFamily(state, ProfileFile::FromBytes("[StbCfg]\nDRMSupplier=" + std::to_string(supplier) + "\n"), true,
                   &observer);
}
