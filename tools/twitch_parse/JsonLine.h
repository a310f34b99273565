#pragma once

#include <string>
#include <string_view>

namespace chatparse {

// One input line as one JSON object:
// {"tags":{...},"source":{"nick":..,"user":..,"host":..}|null,"verb":..,"params":[..]}
// or {"error":"..."}. Tag values are decoded; a repeated key appears once,
// where it first appeared, with its last value. Absent source parts are null.
// Bytes that are not valid UTF-8 come out as U+FFFD so the output is always
// valid JSON.
std::string lineToJson(std::string_view line);

// Appends `text` as a JSON string literal.
void appendJsonString(std::string &out, std::string_view text);

} // namespace chatparse
