// Builds INI file contents for tests, with CRLF line ends as the station's
// files have them.
#pragma once

#include <initializer_list>
#include <string>

inline std::string IniText(std::initializer_list<std::string> lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}
