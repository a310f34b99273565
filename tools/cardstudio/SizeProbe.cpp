/*
 * Asks a server for a file's length without downloading the body, and turns sizes into text and
 * colours. The result arrives later through the callback, on success and on failure alike.
 */
#include "SizeProbe.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cmath>

SizeProbe::SizeProbe(std::function<void(const QString &)> log, QObject *parent)
    : QObject(parent), m_net(new QNetworkAccessManager(this)), m_log(std::move(log))
{
}

float SizeProbe::sizeFromLength(qint64 bytes)
{
    // Ties to even, as the default rounding mode does.
    const double mib = static_cast<double>(bytes) * 9.536743e-7;
    // For example, 239,000 bytes give about 0.22793, which rounds to 0.228.
    return static_cast<float>(std::nearbyint(mib * 1000.0) / 1000.0);
}

QColor SizeProbe::sizeColor(float size)
{
    if (size == 0.0f) return QColor(Qt::white);
    const auto clamp = [](float v) { return std::min(1.0f, std::max(0.0f, v)); };
    // A size of 1.5 gives full red and half green; from 2 upwards the colour is pure red.
    return QColor::fromRgbF(clamp(size), clamp(2.0f - size), 0.0f, 1.0f);
}

QString SizeProbe::sizeText(float size)
{
    return QString::number(static_cast<double>(size), 'g', 7);
}

void SizeProbe::measure(const QUrl &url, Done done)
{
    ++m_inFlight;
    m_maxInFlight = std::max(m_maxInFlight, m_inFlight);
    QNetworkRequest request(url);
    request.setTransferTimeout(15000);
    QNetworkReply *reply = m_net->head(request);
    // With the probe as context, Qt drops the connection when the probe is destroyed, so the
    // lambda cannot touch dead members.
    connect(reply, &QNetworkReply::finished, this, [this, reply, done = std::move(done)]() {
        --m_inFlight;
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            m_log(QStringLiteral("Error While Getting Length: ") + reply->errorString());
            if (done) done(false, 0.0f);
            return;
        }
        bool ok = false;
        const qint64 length = reply->rawHeader("Content-Length").trimmed().toLongLong(&ok);
        if (done) done(true, ok && length >= 0 ? sizeFromLength(length) : 0.0f);
    });
}
