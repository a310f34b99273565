#pragma once

#include <QSize>
#include <QString>

#include <functional>
#include <optional>

namespace engine {

// What the game asks of the platform it runs on. Build-target facts come
// from the compiler; the rest can be overridden so tests can play any
// platform and any network state.
class Platform {
public:
    Platform();

    bool isAndroid() const { return m_android; }
    bool isIPhone() const { return m_iphone; }
    bool isWeb() const { return m_web; }
    void overrideTarget(bool android, bool iphone, bool web);

    // Qt's network information where a backend exists; else reachable.
    bool networkReachable() const;
    void setNetworkReachable(std::optional<bool> forced) { m_forcedReachable = forced; }

    // Opens a web address in the system browser (tests install a hook and
    // see the address instead).
    void openUrl(const QString &url);
    void setOpenUrlHook(std::function<void(const QString &)> hook) { m_openUrlHook = std::move(hook); }
    QString lastOpenedUrl() const { return m_lastUrl; }

    void setKeepScreenAwake(bool awake);
    bool keepScreenAwake() const { return m_keepAwake; }

    // Screen size in pixels: the window's when there is one, else the
    // primary screen's, else the design canvas.
    QSize screenSize() const;
    void setScreenSize(QSize size) { m_screenSize = size; }

    static QString appVersion();

private:
    bool m_android = false;
    bool m_iphone = false;
    bool m_web = false;
    bool m_keepAwake = false;
    std::optional<bool> m_forcedReachable;
    std::function<void(const QString &)> m_openUrlHook;
    QString m_lastUrl;
    QSize m_screenSize;
};

} // namespace engine
