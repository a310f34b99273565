#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <mutex>
#include <string>

namespace services {

// The remote configuration the operator edits: one JSON object of values by
// key. The file is looked at on every read (one stat) and read again when it
// changed; a file that cannot be read or is not such an object keeps the last
// good values in force and the error is kept for the operator.
class ConfigFile {
public:
    explicit ConfigFile(std::string path);

    struct Snapshot {
        nlohmann::json values = nlohmann::json::object();
        std::string version; // changes whenever the values change
        std::string error;   // why the file on disk is not in force, if it is not
    };
    Snapshot current();
    const std::string &path() const { return m_path; }

private:
    void reload();

    std::string m_path;
    std::mutex m_mutex;
    struct Stamp {
        std::int64_t mtimeNs = -1;
        std::int64_t size = -1;
        std::uint64_t inode = 0;
        bool operator==(const Stamp &) const = default;
    } m_stamp;
    Snapshot m_snapshot;
};

} // namespace services
