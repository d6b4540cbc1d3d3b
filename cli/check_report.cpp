#include "cli/check_report.h"

#include "cli/terminal_text.h"
#include "ini/gbk.h"

#include <vector>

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
           Remarks(key.findings, key.notes);
}

} // namespace

std::string CheckReportText(const std::string& fileName, const ConfigCheck& check)
{
    // Line by line, without line ends: whatever a name or value holds is
    // escaped, the report's own line ends are not.
    std::vector<std::string> lines = {": family " + std::to_string(check.family) + " (" + check.familySource + ")"};
    // Nothing below matters to the station if it would not load the file.
    if (check.refusal)
        lines.push_back("  ! " + *check.refusal);
    std::string section;
    for (const CheckedKey& key : check.keys) {
        if (key.section != section) {
            section = key.section;
            lines.push_back("[" + section + "]");
        }
        lines.push_back(KeyLine(key, false));
    }
    if (!check.unreadKeys.empty()) {
        lines.push_back("Keys no reader uses for family " + std::to_string(check.family) + ":");
        for (const CheckedKey& key : check.unreadKeys)
            lines.push_back(KeyLine(key, true));
    }
    if (!check.findings.empty() || !check.notes.empty()) {
        lines.push_back("File:");
        for (const std::string& finding : check.findings)
            lines.push_back("  ! " + finding);
        for (const std::string& note : check.notes)
            lines.push_back("  (" + note + ")");
    }
    const std::size_t count = check.FindingCount();
    lines.push_back(count == 0 ? std::string("no findings")
                               : std::to_string(count) + (count == 1 ? " finding" : " findings"));
    // Code page 936 keeps every byte below 0x80 as itself, so escaping before
    // the conversion escapes exactly the control bytes.
    std::string text;
    for (const std::string& line : lines)
        text += EscapeControlBytes(line) + "\n";
    // Values are code page 936 bytes, as the box gets them; the name is the terminal's own.
    return EscapeControlBytes(fileName) + GbkToUtf8(text);
}
