#pragma once

#include <QString>
#include <QStringList>

#include <mutex>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
    LogLevel level;
    QString text;
};

// The developer log of one device. Lines are kept so tests can assert them
// and echoed to stderr (tagged with the device name) unless echo is off.
// Thread-safe, although game code only logs from the main thread.
//
// Never log a secret: API keys, tokens and passwords stay out of every line.
class Log {
public:
    explicit Log(QString deviceName = {});

    void info(const QString &text);
    void warning(const QString &text);
    void error(const QString &text);
    void write(LogLevel level, const QString &text);

    std::vector<LogLine> lines() const;
    QStringList texts(LogLevel level) const;
    bool contains(LogLevel level, const QString &text) const;
    // True when a line of this level starts with the prefix.
    bool containsPrefix(LogLevel level, const QString &prefix) const;
    void clear();

    void setEcho(bool echo);
    // Lines beyond the cap drop the oldest, so a long session cannot grow
    // without bound.
    void setCapacity(std::size_t capacity);

private:
    mutable std::mutex m_mutex;
    QString m_deviceName;
    std::vector<LogLine> m_lines;
    std::size_t m_capacity = 20000;
    bool m_echo = true;
};

} // namespace engine
