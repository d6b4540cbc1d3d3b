#include "production/model_judgement.h"

#include "ini/gbk.h"

#include <initializer_list>

namespace {

struct FixedConfirmation {
    const char* contained;
    const char* confirmation;
};

struct ModelGroup {
    ModelFamily family;
    std::initializer_list<const char*> texts;
    // The text around the whole model text; empty when the group confirms with fixed texts.
    const char* confirmationFormat;
    std::initializer_list<FixedConfirmation> fixed;
};

const ModelGroup kGroups[] = {
    {2, {"QMR420(HWDT-VX742-000)", "QMR420(V4)", "QMR420(V5)", "QMR420V4", "R420V5"}, "连接的机顶盒型号为:  %1\n", {}},
    {1, {"QMR410(HWDA-QSP-000)", "QMR410(HWDA-QSP-001)"}, "连接的机顶盒型号为: %1\n", {}},
    {3, {"QMR420G(HWDT-VX742-000)"}, "连接的机顶盒型号为: %1\n", {}},
    {4, {"QMR426(HWDT-VX742-000)", "QMR425(HWDT-VX742-000)", "QMR420(V2)(HWDT-VX742-000)"}, "连接的机顶盒型号为: %1\n", {}},
    {5,
     {"QMR420V3(HWDHA-KM6200-000)", "QMR230(HWDS-KM8100-000)", "QMR420V31(HWDSA-KM6202-000)"},
     "",
     {{"QMR420V3(HWDHA-KM6200-000)", "连接的机顶盒型号为:  QMR420V3(HWDHA-KM6200-000)\n"},
      {"QMR230(HWDS-KM8100-000)", "连接的机顶盒型号为:  QMR230(HWDS-KM8100-000)\n"},
      {"QMR420V31(HWDHA-KM6202-000)", "连接的机顶盒型号为:  QMR420V31(HWDHA-KM6202-000)\n"}}},
    {5,
     {"QMR260(HWDHA-KM6200-000)", "QMR260V1(HWDSC-KM6202-000)"},
     "",
     {{"QMR260(HWDHA-KM6200-000)", "连接的机顶盒型号为:  QMR260(HWDHA-KM6200-000)\n"},
      {"QMR260V1(HWDSC-KM6202-000)", "连接的机顶盒型号为:  QMR260V1(HWDSC-KM6202-000)\n"}}},
    {5,
     {"QMR470"},
     "",
     {{"QMR470(HWDS-KM8100-000)", "连接的机顶盒型号为:  QMR470(HWDS-KM8100-000)\n"},
      {"QMR470V2(HWDHV-KM8109-000)", "连接的机顶盒型号为:  QMR470V2(HWDS-KM8109-000)\n"}}},
};

const ModelGroup* FindGroup(std::string_view text)
{
    for (const ModelGroup& group : kGroups)
        for (const char* model : group.texts)
            if (text.find(model) != std::string_view::npos)
                return &group;
    return nullptr;
}

// The model text shown inside a message, converted for the window.
std::string Fill(const char* format, std::string_view text)
{
    std::string filled = format;
    filled.replace(filled.find("%1"), 2, GbkToUtf8(text));
    return filled;
}

} // namespace

ModelVerdict JudgeModel(std::string_view text, ModelFamily family)
{
    const ModelGroup* group = FindGroup(text);
    if (group == nullptr)
        return {ModelVerdict::NoGroup,
                Fill("导入的配置文件中机顶盒型号与实际机顶盒型号不一致!  请确认!连接的机顶盒型号为: %1\n", text)};
    if (group->family != family) {
        // In the QMR420V3 group only the QMR420V3 boxes get the message.
        const bool qmr230 = group == &kGroups[4] && text.find("QMR420V3") == std::string_view::npos;
        return {qmr230 ? ModelVerdict::SilentReject : ModelVerdict::Mismatch, kModelMismatchText};
    }
    if (group->fixed.size() == 0)
        return {ModelVerdict::Accepted, Fill(group->confirmationFormat, text)};
    // Each matching test sets the text, so the last one wins; a model of the
    // group that none names is confirmed with its whole text.
    std::string confirmation = Fill("连接的机顶盒型号为:  %1\n", text);
    for (const FixedConfirmation& fixed : group->fixed)
        if (text.find(fixed.contained) != std::string_view::npos)
            confirmation = fixed.confirmation;
    return {ModelVerdict::Accepted, confirmation};
}
