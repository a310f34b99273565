/*
 * Turns a settings file into command-line arguments, so that its values get the same parsing and
 * checks as typed options. expandSettingsFile() finds the file, has parseSettingsText() split it
 * into entries, and puts those the command line does not override in front of the remaining
 * arguments. It also records which line set which option in a SettingsFile. annotate() uses that
 * record later to add the file and line to an error message about an option.
 */
#include "SettingsFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

namespace roomservice {

namespace {

// Strips '\r' as well, so files with CRLF line ends read the same. The result is a view into s and
// lives no longer than its text.
std::string_view trim(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// Lower-case letters, digits and dashes, not starting with a dash. That turns away "--port = 80",
// where the dashes were left on.
bool validName(std::string_view name)
{
    if (name.empty() || name.front() == '-') {
        return false;
    }
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// "--name" or "--name=value" -> "name"; anything else -> "".
std::string optionName(const std::string &arg)
{
    if (arg.size() < 3 || arg.rfind("--", 0) != 0) {
        return {};
    }
    // The position of '=' counts the two dashes, hence the - 2: in "--port=80" it is 6, which
    // gives the four letters of "port".
    return arg.substr(2, arg.find('=') == std::string::npos ? std::string::npos : arg.find('=') - 2);
}

} // namespace

// Entries are collected locally and moved to out at the end, so an error on a late line leaves out
// unchanged. Repeated names are kept as separate entries in file order.
bool parseSettingsText(std::string_view text, const std::string &origin, std::vector<SettingsEntry> &out,
                       std::string &error)
{
    std::vector<SettingsEntry> entries;
    int lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = trim(text.substr(start, end - start));
        // Advanced before the line is looked at, so the continue for blank and comment lines
        // cannot loop forever. Those lines are still counted, which keeps the numbers true to the
        // file.
        start = end + 1;
        ++lineNumber;
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const auto where = [&] { return origin + " line " + std::to_string(lineNumber) + ": "; };
        const auto eq = line.find('=');
        // Without an '=' eq is npos and the whole line is the name. "port 80" then fails on its
        // blank.
        const std::string_view name = trim(line.substr(0, eq));
        if (!validName(name)) {
            error = where() + "expected 'name = value' with a lower-case option name, got '" + std::string(line) + "'";
            return false;
        }
        if (name == "config") {
            error = where() + "a settings file cannot name another one";
            return false;
        }
        // No value at all means the line had no '='. "name =" gives an empty string instead, and
        // the two become "--name" and "--name=".
        SettingsEntry e{std::string(name), std::nullopt, lineNumber};
        if (eq != std::string_view::npos) {
            std::string_view value = trim(line.substr(eq + 1));
            if (!value.empty() && value.front() == '"') {
                // The size test catches a lone quote, which is both first and last character. One
                // outer pair is removed and there are no escapes, so quotes serve to keep blanks
                // at the ends. A '#' after a value belongs to the value.
                if (value.size() < 2 || value.back() != '"') {
                    error = where() + "unterminated quoted value";
                    return false;
                }
                value = value.substr(1, value.size() - 2);
            }
            e.value = std::string(value);
        }
        entries.push_back(std::move(e));
    }
    out = std::move(entries);
    return true;
}

// Returns the message unchanged when no file was used or it names no option the file set.
std::string SettingsFile::annotate(const std::string &error) const
{
    if (path.empty()) {
        return error;
    }
    // The option the message names: "--name" ending where a name cannot go on.
    for (std::size_t at = error.find("--"); at != std::string::npos; at = error.find("--", at + 2)) {
        std::size_t end = at + 2;
        while (end < error.size() && ((error[end] >= 'a' && error[end] <= 'z') ||
                                      (error[end] >= '0' && error[end] <= '9') || error[end] == '-')) {
            ++end;
        }
        // lines holds the options taken from the file, without those the command line replaced, so
        // an unknown name here just moves the search on to the next "--".
        const auto it = lines.find(error.substr(at + 2, end - at - 2));
        if (it == lines.end()) {
            continue;
        }
        std::vector<int> named;
        for (const auto &e : it->second) {
            if (e.value && !e.value->empty() && error.find("'" + *e.value + "'", end) != std::string::npos) {
                named.push_back(e.line);
            }
        }
        // No match or several leave the culprit open, so the lines that set the option are all
        // listed.
        if (named.size() != 1) {
            named.clear();
            for (const auto &e : it->second) {
                named.push_back(e.line);
            }
        }
        std::string where = named.size() == 1 ? " line " : " lines ";
        for (std::size_t i = 0; i < named.size(); ++i) {
            where += (i ? ", " : "") + std::to_string(named[i]);
        }
        return error + " (set in " + path + where + ")";
    }
    return error;
}

// args must not contain the program's name, because the file's options are put in front of it. On
// failure args and out are left as they were.
bool expandSettingsFile(std::vector<std::string> &args, const EnvLookup &env, SettingsFile &out, std::string &error)
{
    std::string path;
    bool given = false;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "--config") {
            if (i + 1 >= args.size()) {
                error = "missing value for --config";
                return false;
            }
            // A later --config replaces an earlier one; the files are not combined.
            path = args[++i];
            given = true;
        } else if (a.rfind("--config=", 0) == 0) {
            path = a.substr(9);
            given = true;
        } else {
            rest.push_back(a);
        }
    }
    if (!given) {
        // Consulted when no --config was given. An empty variable counts as unset, while an empty
        // --config= is an error below.
        if (const char *v = env ? env("ROOMSERVER_CONFIG") : nullptr; v && *v) {
            path = v;
            given = true;
        }
    }
    if (!given) {
        out = SettingsFile{};
        return true;
    }
    if (path.empty()) {
        error = "--config takes a file";
        return false;
    }

    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the settings file " + path + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file makes the insertion set failbit on text, not badbit on in, so it passes as a
    // file with no entries.
    if (in.bad()) {
        error = "cannot read the settings file " + path;
        return false;
    }
    std::vector<SettingsEntry> entries;
    if (!parseSettingsText(text.str(), path, entries, error)) {
        return false;
    }

    // Names already on the command line, with or without "=value".
    std::set<std::string> onCommandLine;
    for (const auto &a : rest) {
        if (std::string name = optionName(a); !name.empty()) {
            onCommandLine.insert(std::move(name));
        }
    }
    SettingsFile result;
    result.path = path;
    std::vector<std::string> expanded;
    for (const auto &e : entries) {
        // Order alone would not be enough for options that add up: a static line in the file would
        // join the --static given by hand. Dropping the entry makes the command line replace it.
        if (onCommandLine.count(e.name)) {
            continue;
        }
        result.lines[e.name].push_back(e);
        // One argument each: a value is never taken for an option, and a
        // switch given a value ("allow-plain = no") keeps it.
        expanded.push_back("--" + e.name + (e.value ? "=" + *e.value : std::string()));
    }
    // The file's options go first, so for a single-valued option the last one stored is the one
    // typed by hand.
    expanded.insert(expanded.end(), rest.begin(), rest.end());
    args = std::move(expanded);
    out = std::move(result);
    return true;
}

std::string settingsFileUsage()
{
    return "Settings file: --config FILE (or ROOMSERVER_CONFIG) reads options from FILE, one\n"
           "'name = value' a line (the option's name without the dashes; a name alone for a flag;\n"
           "'#' starts a comment line). The command line wins over the file, the file over the\n"
           "environment.\n";
}

} // namespace roomservice
