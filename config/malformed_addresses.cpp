/*
 * Lists the address values of a configuration file that fail AddressFault. It runs the family's
 * reader over a scratch state with AddressCollector as observer, so the values checked are the
 * ones the station would store, truncation included.
 */
#include "config/malformed_addresses.h"

#include "config/address_format.h"
#include "config/config_read_observer.h"
#include "config/config_readers.h"
#include "ini/profile.h"

#include <memory>

namespace {

class AddressCollector : public ConfigReadObserver {
public:
    explicit AddressCollector(std::vector<MalformedAddress>& found) : found_(found) {}
    void OnKeyRead(const KeyReading& reading) override
    {
        const auto kind = AddressKindOf(reading.section, reading.key);
        // Integer readings carry an empty storedText, and only keys that AddressKindOf recognises
        // are checked.
        if (kind && AddressFault(*kind, reading.storedText))
            found_.push_back({reading.key, reading.storedText});
    }

private:
    std::vector<MalformedAddress>& found_;
};

} // namespace

std::vector<MalformedAddress> MalformedAddresses(const char* path, ModelFamily family)
{
    std::vector<MalformedAddress> found;
    // A scratch state: the station's own records stay as they are.
    const auto scratch = std::make_unique<ConfigState>();
    scratch->CurrentModelFamily = family;
    AddressCollector collector(found);
    ReadConfigOfCurrentFamily(*scratch, ProfileFile::Load(path), true, collector);
    return found;
}
