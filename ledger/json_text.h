// JSON text written without building Qt's JSON values: the ledger's journal
// writes a line at every event, and the export a line for each of a year's
// events.
#pragma once

#include <string>
#include <string_view>

// Appends utf8 as a JSON string exactly as QJsonDocument writes it.
void AppendJsonString(std::string& out, std::string_view utf8);
