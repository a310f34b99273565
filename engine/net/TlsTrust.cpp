/*
 * Builds a TLS configuration from the system's authorities plus an optional CA file, and applies
 * it to https requests. A failure while building does not throw: its reason is kept in m_problem,
 * and apply() hands it to the caller when usable() is false.
 */
#include "engine/net/TlsTrust.h"

#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslSocket>
#include <QUrl>

namespace engine::net {

namespace {

// The system's authorities, read once per process (setting the list turns
// off Qt's loading of them on demand).
const QList<QSslCertificate> &systemAuthorities()
{
    static const QList<QSslCertificate> cas = QSslConfiguration::systemCaCertificates();
    return cas;
}

} // namespace

std::shared_ptr<const TlsTrust> TlsTrust::fromCaFile(const QString &caFile)
{
    auto trust = std::make_shared<TlsTrust>();
    trust->m_caFile = caFile;
    if (!QSslSocket::supportsSsl()) {
        trust->m_problem =
            QStringLiteral("TLS is needed, and Qt has no TLS backend here (the OpenSSL plugin of libqt6network6)");
        return trust;
    }
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    // The handshake fails if the server's certificate can't be verified.
    c.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!caFile.isEmpty()) {
        // FixedString takes the path literally, so wildcard characters in it match nothing else.
        const QList<QSslCertificate> extra =
            QSslCertificate::fromPath(caFile, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
        if (extra.isEmpty()) {
            trust->m_problem =
                QStringLiteral("the room server CA file %1 holds no PEM certificate (or cannot be read)").arg(caFile);
            return trust;
        }
        trust->m_extra = static_cast<int>(extra.size());
        // setCaCertificates replaces the whole list, so the system's authorities are added back;
        // without them, servers with publicly issued certificates would fail.
        c.setCaCertificates(systemAuthorities() + extra);
    }
    trust->m_configuration = c;
    return trust;
}

bool TlsTrust::apply(QNetworkRequest &request, QString *why) const
{
    // Other schemes pass untouched, even when TLS could not be set up.
    if (request.url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
        return true;
    }
    if (!usable()) {
        if (why) {
            *why = m_problem;
        }
        return false;
    }
    request.setSslConfiguration(m_configuration);
    return true;
}

} // namespace engine::net
