/*
 * Collects log lines in a mutex-guarded vector and, while echo is on, prints each to stderr as it
 * arrives. The level methods all go through write(), and the readers copy or scan m_lines under
 * the same lock.
 */
#include "Log.h"

#include <cstdio>

namespace engine {

Log::Log(QString deviceName) : m_deviceName(std::move(deviceName))
{
    // Being set is enough, even to 0 or to nothing; a later setEcho(true) turns the echo back on.
    if (qEnvironmentVariableIsSet("GAME_LOG_QUIET")) {
        m_echo = false;
    }
}

void Log::info(const QString &text)
{
    write(LogLevel::Info, text);
}
void Log::warning(const QString &text)
{
    write(LogLevel::Warning, text);
}
void Log::error(const QString &text)
{
    write(LogLevel::Error, text);
}

void Log::write(LogLevel level, const QString &text)
{
    std::lock_guard lock(m_mutex);
    if (m_lines.size() >= m_capacity && !m_lines.empty()) {
        m_lines.erase(m_lines.begin(), m_lines.begin() + static_cast<long>(m_lines.size() / 4 + 1));
    }
    m_lines.push_back({level, text});
    if (m_echo) {
        // Indexed by the enum value, so the order must follow LogLevel.
        static const char *names[] = {"info", "warning", "error"};
        const QByteArray utf8 = text.toUtf8();
        const QByteArray dev = m_deviceName.toUtf8();
        std::fprintf(stderr, "[%s%s%s] %s\n", dev.constData(), dev.isEmpty() ? "" : " ", names[static_cast<int>(level)],
                     utf8.constData());
    }
}

std::vector<LogLine> Log::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

QStringList Log::texts(LogLevel level) const
{
    std::lock_guard lock(m_mutex);
    QStringList out;
    for (const auto &l : m_lines) {
        if (l.level == level) {
            out << l.text;
        }
    }
    return out;
}

bool Log::contains(LogLevel level, const QString &text) const
{
    std::lock_guard lock(m_mutex);
    for (const auto &l : m_lines) {
        if (l.level == level && l.text == text) {
            return true;
        }
    }
    return false;
}

bool Log::containsPrefix(LogLevel level, const QString &prefix) const
{
    std::lock_guard lock(m_mutex);
    for (const auto &l : m_lines) {
        if (l.level == level && l.text.startsWith(prefix)) {
            return true;
        }
    }
    return false;
}

void Log::clear()
{
    std::lock_guard lock(m_mutex);
    m_lines.clear();
}

void Log::setEcho(bool echo)
{
    std::lock_guard lock(m_mutex);
    m_echo = echo;
}

void Log::setCapacity(std::size_t capacity)
{
    std::lock_guard lock(m_mutex);
    // At least 1, so the newest line is kept.
    m_capacity = capacity == 0 ? 1 : capacity;
}

} // namespace engine
