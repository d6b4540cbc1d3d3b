#include "cli/check_report.h"

#include "ini/gbk.h"

namespace {

std::string Remarks(const std::vector<std::string>& findings, const std::vector<std::string>& notes)
{
    std::string text;
    for (const std::string& finding : findings)
        text += "  ! " + finding;
    for (const std::string& note : notes)
        text += "  (" + note + ")";
    return text;
}

std::string KeyLine(const CheckedKey& key, bool withSection)
{
    return "  " + (withSection ? "[" + key.section + "] " : std::string()) + key.key + " = " + key.value +
           Remarks(key.findings, key.notes) + "\n";
}

} // namespace

std::string CheckReportText(const std::string& fileName, const ConfigCheck& check)
{
    std::string text = ": family " + std::to_string(check.family) + " (" + check.familySource + ")\n";
    // Nothing below matters to the station if it would not load the file.
    if (check.refusal)
        text += "  ! " + *check.refusal + "\n";
    std::string section;
    for (const CheckedKey& key : check.keys) {
        if (key.section != section) {
            section = key.section;
            text += "[" + section + "]\n";
        }
        text += KeyLine(key, false);
    }
    if (!check.unreadKeys.empty()) {
        text += "Keys no reader uses for family " + std::to_string(check.family) + ":\n";
        for (const CheckedKey& key : check.unreadKeys)
            text += KeyLine(key, true);
    }
    if (!check.findings.empty() || !check.notes.empty()) {
        text += "File:\n";
        for (const std::string& finding : check.findings)
            text += "  ! " + finding + "\n";
        for (const std::string& note : check.notes)
            text += "  (" + note + ")\n";
    }
    const std::size_t count = check.FindingCount();
    text += count == 0 ? std::string("no findings\n")
                       : std::to_string(count) + (count == 1 ? " finding\n" : " findings\n");
    // Values are code page 936 bytes, as the box gets them; the name is the terminal's own.
    return fileName + GbkToUtf8(text);
}
