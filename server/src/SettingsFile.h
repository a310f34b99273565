#pragma once

#include "Options.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roomservice {

// The server's settings file. Every line "name = value" stands for the
// command-line option "--name=value" and a line holding a name alone for the
// flag "--name", so every option any part of the server takes can be set in
// the file without the file knowing it. Blank lines and lines whose first
// non-blank character is '#' are skipped; a value in double quotes keeps its
// surrounding spaces. A name may appear on several lines (repeatable options
// such as "static").
struct SettingsEntry {
    std::string name;
    std::optional<std::string> value;
    int line = 0;
};

// Reads the lines of a settings file's text; `origin` names it in errors.
bool parseSettingsText(std::string_view text, const std::string &origin, std::vector<SettingsEntry> &out,
                       std::string &error);

// What the file put in front of the command line.
struct SettingsFile {
    std::string path; // empty when no file was given
    // The lines of each option taken from it, in file order.
    std::map<std::string, std::vector<SettingsEntry>> lines;

    // The error with the file and line of the option it names appended, when
    // that option came from the file: the line whose value the error quotes
    // when the option is on several, else all of them.
    std::string annotate(const std::string &error) const;
};

// Takes "--config FILE" (or "--config=FILE"; else the environment's
// ROOMSERVER_CONFIG) out of args and puts the file's options in front of the
// remaining arguments. An option the command line gives itself is left out of
// the file's entirely, so the command line wins over the file, repeatable
// options included; the environment stays below both.
bool expandSettingsFile(std::vector<std::string> &args, const EnvLookup &env, SettingsFile &out, std::string &error);

std::string settingsFileUsage();

} // namespace roomservice
