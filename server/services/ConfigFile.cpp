/*
 * Serves the configuration as copied snapshots. current() stats the file under the mutex and calls
 * reload() when modification time, size or inode differ from the last stamp. reload() replaces the
 * values only after every check has passed.
 */
#include "ConfigFile.h"

#include "Secrets.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace services {

ConfigFile::ConfigFile(std::string path) : m_path(std::move(path)) {}

ConfigFile::Snapshot ConfigFile::current()
{
    std::lock_guard lock(m_mutex);
    struct stat st {};
    Stamp now;
    if (!m_path.empty() && ::stat(m_path.c_str(), &st) == 0) {
        now.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        now.size = st.st_size;
        now.inode = st.st_ino;
    }
    if (!(now == m_stamp)) {
        // Stored before reload(), so a bad file is parsed once and its error stays until the file
        // changes again.
        m_stamp = now;
        reload();
    }
    return m_snapshot;
}

void ConfigFile::reload()
{
    if (m_path.empty()) {
        return;
    }
    std::ifstream in(m_path, std::ios::binary);
    if (!in) {
        m_snapshot.error = "cannot read " + m_path;
        return;
    }
    std::stringstream text;
    text << in.rdbuf();
    const auto parsed = nlohmann::json::parse(text.str(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        m_snapshot.error = m_path + " is not a JSON object of values; the previous values stay in force";
        return;
    }
    for (const auto &[key, value] : parsed.items()) {
        if (!value.is_primitive() || value.is_null()) {
            m_snapshot.error = m_path + ": the value of \"" + key + "\" is not a number, text or boolean";
            return;
        }
    }
    m_snapshot.values = parsed;
    m_snapshot.error.clear();
    // Hashes the parsed object, not the file text, so new spacing or key order keeps the version.
    m_snapshot.version = secrets::sha256Hex(parsed.dump()).substr(0, 16);
}

} // namespace services
