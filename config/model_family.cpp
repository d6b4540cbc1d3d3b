/*
 * Maps the configuration state to the record in use, and a model identification text to a model
 * family. RecordInUse pairs the current family, and for families 2 and 5 the current DRM supplier,
 * with that record and its wire length. FamilyOfModelText scans a fixed table of model texts by
 * substring.
 */
#include "config/model_family.h"

#include <cstring>

std::optional<RecordRef> RecordInUse(ConfigState& state)
{
    auto ref = [](auto& record, std::size_t length) {
        return RecordRef{reinterpret_cast<uint8_t*>(&record), length};
    };
    switch (state.CurrentModelFamily) {
    case 0: return ref(state.Family0Record, kBasicLength);
    case 1: return ref(state.Family1Record, kWlanLength);
    case 3: return ref(state.Family3Record, kCaLength);
    case 4: return ref(state.Family4Record, kPhoneLength);
    case 2:
    case 5:
        switch (state.CurrentDrmSupplier) {
        case kDrmNone:
        case kDrmOrvik: return ref(state.DrmSupplier0Record, kDrmSupplier0Length);
        case kDrmIrdeto: return ref(state.DrmSupplier2Record, kDrmSupplier2Length);
        case kDrmVerimatrix: return ref(state.DrmSupplier3Record, kDrmSupplier3Length);
        default: return std::nullopt;
        }
    default: return std::nullopt;
    }
}

namespace {

struct FamilyGroup {
    ModelFamily family;
    // Unused trailing entries are null from aggregate initialisation, and the scan stops at the
    // first null.
    const char* texts[7];
};

constexpr const char* kR420V5 = "R420V5";

constexpr FamilyGroup kGroups[] = {
    {1, {"QMR410(HWDA-QSP-000)", "QMR410(HWDA-QSP-001)"}},
    {2, {"QMR420(HWDT-VX742-000)", "QMR420(V4)", "QMR420(V5)", "QMR420V4", kR420V5}},
    {3, {"QMR420G(HWDT-VX742-000)"}},
    {4, {"QMR426(HWDT-VX742-000)", "QMR425(HWDT-VX742-000)", "QMR420(V2)(HWDT-VX742-000)"}},
    {5,
     {"QMR420V3(HWDHA-KM6200-000)", "QMR230(HWDS-KM8100-000)", "QMR420V31(HWDSA-KM6202-000)",
      "QMR260(HWDHA-KM6200-000)", "QMR260V1(HWDSC-KM6202-000)", "QMR470"}},
};

} // namespace

std::optional<ModelFamily> FamilyOfModelText(const char* text, bool includeR420V5)
{
    std::optional<ModelFamily> family;
    for (const FamilyGroup& group : kGroups) {
        for (const char* model : group.texts) {
            if (model == nullptr)
                break;
            // The test compares pointers, so only the table entry that is kR420V5 is skipped.
            if (model == kR420V5 && !includeR420V5)
                continue;
            if (std::strstr(text, model) != nullptr) {
                // The break ends only this group. Later groups keep searching and can replace the
                // result, so a text holding both "QMR420V4" and "QMR470" gives 5.
                family = group.family;
                break;
            }
        }
    }
    return family;
}
