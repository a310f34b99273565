#pragma once

#include <QSslConfiguration>
#include <QString>

#include <memory>

class QNetworkRequest;

namespace engine::net {

// Whom a TLS client trusts: the system's certificate authorities plus, for
// self-hosted servers, those of one extra PEM file. Peers are always
// verified (certificate and host name) and certificate errors are never
// ignored. Built once per CA setting and shared by every client of a device;
// when TLS cannot be used (no TLS backend, a CA file without a certificate)
// it says why, and clients refuse https/wss instead of trusting less.
class TlsTrust {
public:
    static std::shared_ptr<const TlsTrust> fromCaFile(const QString &caFile);

    bool usable() const { return m_problem.isEmpty(); }
    const QString &problem() const { return m_problem; }
    const QString &caFile() const { return m_caFile; }
    int extraAuthorities() const { return m_extra; }
    const QSslConfiguration &configuration() const { return m_configuration; }

    // Gives an https request this trust. False, with the reason in *why,
    // when TLS cannot be used; a plain http request is left as it is.
    bool apply(QNetworkRequest &request, QString *why) const;

private:
    QString m_caFile;
    QString m_problem;
    int m_extra = 0;
    QSslConfiguration m_configuration;
};

} // namespace engine::net
