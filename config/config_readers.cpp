#include "config/config_readers.h"

#include "platform/profile.h"

#include <cstring>
#include <type_traits>

namespace {

// Key-by-key reads of one section of a parsed file.
class SectionReader {
public:
    SectionReader(const ProfileFile& file, const char* section) : file_(file), section_(section) {}

    // At most bound-1 bytes; the rest of the field is cleared so no earlier
    // file's bytes travel behind the terminator.
    template <std::size_t N>
    void Text(const char* key, const char* def, char (&field)[N], unsigned bound = N) const
    {
        static_assert(N > 0);
        std::memset(field, 0, N);
        file_.GetString(section_, key, def, field, bound < N ? bound : N);
    }

    // The caller keeps the low bits that fit its field.
    unsigned Int(const char* key, int def) const { return file_.GetInt(section_, key, def); }

private:
    const ProfileFile& file_;
    const char* section_;
};

template <class Rec>
void ReadWlanBlock(const SectionReader& in, Rec& r)
{
    in.Text("Version", "", r.Version, 32);
    r.UsingWLAN = static_cast<uint16_t>(in.Int("UsingWLAN", 0));
    r.EncryptionMethod = static_cast<uint16_t>(in.Int("EncryptionMethod", 0));
    in.Text("AccessPoint", "", r.AccessPoint, 32);
    in.Text("EncryptionKey", "", r.EncryptionKey, 32);
    in.Text("ACSAddress", "", r.ACSAddress, 64);
    in.Text("ACSUserName", "", r.ACSUserName, 32);
    in.Text("ACSPassword", "", r.ACSPassword, 32);
}

void ReadVideoPhone(const SectionReader& in, StbConfigPhone& r)
{
    in.Text("btname", "", r.btname, 32);
    in.Text("pin", "", r.pin, 16);
    r.brightness = static_cast<int32_t>(in.Int("brightness", 0));
    r.whiteness = static_cast<int32_t>(in.Int("whiteness", 0));
    r.contrast = static_cast<int32_t>(in.Int("contrast", 0));
    r.color = static_cast<int32_t>(in.Int("color", 0));
    in.Text("username", "", r.username, 32);
    in.Text("userno", "", r.userno, 32);
    in.Text("password", "", r.password, 16);
    r.sendvideo = static_cast<int32_t>(in.Int("sendvideo", 0));
    r.audioout = static_cast<int32_t>(in.Int("audioout", 0));
    r.callport = static_cast<int32_t>(in.Int("callport", 0));
    r.callrate = static_cast<int32_t>(in.Int("callrate", 0));
    r.linktest = static_cast<int32_t>(in.Int("linktest", 0));
    r.callip = static_cast<int32_t>(in.Int("callip", 0));
    r.hint = static_cast<int32_t>(in.Int("hint", 0));
    in.Text("proxysvraddr", "", r.proxysvraddr, 20);
    in.Text("regsvraddr", "", r.regsvraddr, 16);
    r.proxysvrport = static_cast<uint16_t>(in.Int("proxysvrport", 0));
    r.regsvrport = static_cast<uint16_t>(in.Int("regsvrport", 0));
}

// The "StbCfg" keys of any layout, in the order the readers read them; the
// DRM families read "dog", "update" and "fast" among the proxy keys.
template <class Rec>
void ReadRecord(const ProfileFile& file, Rec& r, ModelFamily family)
{
    const SectionReader in(file, "StbCfg");
    const bool drm = IsDrmFamily(family);
    auto readDog = [&] { r.dog = static_cast<uint16_t>(in.Int("dog", 80)); };
    auto readUpdate = [&] { r.update = static_cast<uint16_t>(in.Int("update", 22)); };
    auto readFast = [&] { r.fast = static_cast<uint16_t>(in.Int("fast", drm ? 80 : 0)); };

    in.Text("MacAddr", "", r.MacAddr, 20);
    r.NetType = static_cast<uint8_t>(in.Int("NetType", 0));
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
    r.ProxyFlag = static_cast<uint8_t>(in.Int("ProxyFlag", 0));
    r.AcceptCookie = static_cast<uint8_t>(in.Int("AcceptCookie", 0));
    in.Text("VersionServer", "", r.VersionServer, 128);
    in.Text("ConfigServer", "", r.ConfigServer, 128);
    in.Text("TimeServer", "", r.TimeServer, 128);
    r.TimeZone = static_cast<int16_t>(in.Int("TimeZone", 0));
    in.Text("ProxyHttpIP", "", r.ProxyHttpIP, 20);
    if (drm)
        readDog();
    in.Text("ProxyFTPIP", "", r.ProxyFTPIP, 20);
    if (drm)
        readUpdate();
    in.Text("ProxySecureIP", "", r.ProxySecureIP, 18);
    if (drm)
        readFast();
    in.Text("ProxyExcept", "", r.ProxyExcept); // 256 bytes, family 1: 28
    in.Text("ProductID", drm ? "" : "0000000000000000", r.ProductID, 64);
    in.Text(family == 0 ? "AucLience" : "AucLicence", "", r.AucLicence, 256);
    const unsigned language = in.Int("Language", 0);
    r.Language = static_cast<uint8_t>(drm && language == 1 ? 0 : language);
    const unsigned tvStandard = in.Int("TVStandard", 0);
    r.TVStandard = static_cast<uint8_t>(tvStandard == 0 ? 1 : tvStandard);
    r.Em10Mode = static_cast<uint8_t>(in.Int("Em10Mode", 0));
    r.Volume = static_cast<uint16_t>(in.Int("Volume", 0));
    in.Text("ServiceUser", "", r.ServiceUser, 32);
    in.Text("ServicePwd", "", r.ServicePwd, 20);

    if constexpr (!std::is_same_v<Rec, StbConfigBasic>)
        ReadWlanBlock(in, r);
    if constexpr (std::is_same_v<Rec, StbConfigPhone>)
        ReadVideoPhone(SectionReader(file, "VideoPhone"), r);
    if constexpr (std::is_same_v<Rec, StbConfigCa>) {
        r.DRMSupplier = static_cast<uint16_t>(in.Int("DRMSupplier", 0));
        r.CA_SVRPort = static_cast<uint16_t>(in.Int("CA_SVRPort", 0));
        r.CA_TV_EMMPort = static_cast<uint16_t>(in.Int("CA_TV_EMMPort", 0));
        r.CA_VOD_EMMPort = static_cast<uint16_t>(in.Int("CA_VOD_EMMPort", 0));
        r.CA_Version_SVRPort = static_cast<uint16_t>(in.Int("CA_Version_SVRPort", 0));
        in.Text("CA_SVRAddr", "", r.CA_SVRAddr, 20);
        in.Text("CA_TV_EMMAddr", "", r.CA_TV_EMMAddr, 20);
        in.Text("CA_VOD_EMMAddr", "", r.CA_VOD_EMMAddr, 20);
        in.Text("CA_Version_SVRAddr", "", r.CA_Version_SVRAddr, 20);
    }
    if constexpr (std::is_same_v<Rec, StbConfigDrm>)
        r.DRMSupplier = static_cast<uint16_t>(in.Int("DRMSupplier", 0));

    if (!drm) {
        readDog();
        readUpdate();
        readFast();
    }
}

// Section "Other"; the family-0 reader keeps ProductGroup as it was.
void ReadOther(const ProfileFile& file, StationSettings& s, ModelFamily family)
{
    const SectionReader in(file, "Other");
    in.Text("InitIP", "", s.InitIP, 20);
    in.Text("SysPwd", "", s.SysPwd, 8);
    s.AutoMac = static_cast<int32_t>(in.Int("AutoMac", 1));
    s.AutoIp = static_cast<int32_t>(in.Int("AutoIp", 0));
    s.AutoProID = static_cast<int32_t>(in.Int("AutoProID", IsDrmFamily(family) ? 0 : 1));
    if (family != 0)
        in.Text("ProductGroup", "001", s.ProductGroup, 4);
}

template <class Rec>
int ReadConfig(const char* path, Rec* record, StationSettings* settings, ModelFamily family)
{
    const ProfileFile file = ProfileFile::Load(path);
    if (record != nullptr)
        ReadRecord(file, *record, family);
    if (settings != nullptr)
        ReadOther(file, *settings, family);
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
    const ProfileFile file = ProfileFile::Load(path);
    const unsigned supplier = file.GetInt("StbCfg", "DRMSupplier", 0);
    StbConfigDrm* record = nullptr;
    switch (supplier) {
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
        ReadRecord(file, *record, 2);
        if (supplier == kDrmVerimatrix) {
            const SectionReader in(file, "StbCfg");
            in.Text("CA_VCISVRAddr", "", record->CA_VCISVRAddr, 20);
            record->CA_VCISVRPort = static_cast<uint16_t>(in.Int("CA_VCISVRPort", 0));
        }
    }
    if (settings != nullptr)
        ReadOther(file, *settings, 2);
    return 0;
}

void ReadConfigOfCurrentFamily(ConfigState& state, const char* path, bool readSettings)
{
    StationSettings* settings = readSettings ? &state.Settings : nullptr;
    switch (state.CurrentModelFamily) {
    case 0: ReadBasicConfig(path, &state.Family0Record, settings); break;
    case 1: ReadWlanConfig(path, &state.Family1Record, settings); break;
    case 2:
    case 5: ReadDrmConfig(path, state, settings); break;
    case 3: ReadCaConfig(path, &state.Family3Record, settings); break;
    case 4: ReadPhoneConfig(path, &state.Family4Record, settings); break;
    default: break;
    }
}
