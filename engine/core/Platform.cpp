/*
 * Answers questions about the target, network and screen, and opens links. A forced reachability,
 * a valid m_screenSize or a URL hook takes precedence over the Qt call, and where Qt has no answer
 * a fixed one is returned.
 */
#include "Platform.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QNetworkInformation>
#include <QScreen>
#include <QUrl>

namespace engine {

Platform::Platform()
{
#if defined(Q_OS_ANDROID)
    m_android = true;
#elif defined(Q_OS_IOS)
    m_iphone = true;
#elif defined(Q_OS_WASM)
    m_web = true;
#endif
}

void Platform::overrideTarget(bool android, bool iphone, bool web)
{
    m_android = android;
    m_iphone = iphone;
    m_web = web;
}

bool Platform::networkReachable() const
{
    if (m_forcedReachable) {
        return *m_forcedReachable;
    }
    // Tried once per process; after a failure, calls without a forced value report reachable.
    static const bool loaded = QNetworkInformation::loadDefaultBackend();
    if (!loaded || !QNetworkInformation::instance()) {
        return true;
    }
    const auto r = QNetworkInformation::instance()->reachability();
    // Unknown counts as reachable, in line with the missing backend above; Local and Disconnected
    // do not.
    return r == QNetworkInformation::Reachability::Online || r == QNetworkInformation::Reachability::Unknown ||
           r == QNetworkInformation::Reachability::Site;
}

void Platform::openUrl(const QString &url)
{
    // Recorded before the hook is checked, so the last URL is kept on both paths.
    m_lastUrl = url;
    if (m_openUrlHook) {
        m_openUrlHook(url);
        return;
    }
    QDesktopServices::openUrl(QUrl(url));
}

void Platform::setKeepScreenAwake(bool awake)
{
    // Desktop and web keep the screen on while the window is in use; mobile
    // builds pass this flag to the window manager.
    m_keepAwake = awake;
}

QSize Platform::screenSize() const
{
    if (m_screenSize.isValid()) {
        return m_screenSize;
    }
    // The cast fails under a plain QCoreApplication, which has no screens to ask.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) && QGuiApplication::primaryScreen()) {
        return QGuiApplication::primaryScreen()->size();
    }
    return QSize(1080, 1920);
}

QString Platform::appVersion()
{
    const QString v = QCoreApplication::applicationVersion();
    return v.isEmpty() ? QStringLiteral(GAME_APP_VERSION) : v;
}

} // namespace engine
