#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

// Measures a sticker's file size with a HEAD request: Content-Length in
// mebibytes, rounded to three decimals with ties to even; a missing or
// unparsable length gives 0. A failed request is logged as "Error While
// Getting Length: " and the reason, and reports no size.
class SizeProbe : public QObject {
    Q_OBJECT

public:
    using Done = std::function<void(bool ok, float sizeMiB)>;
    SizeProbe(std::function<void(const QString &)> log, QObject *parent = nullptr);

    void measure(const QUrl &url, Done done);
    int inFlight() const { return m_inFlight; }
    int maxInFlight() const { return m_maxInFlight; }

    static float sizeFromLength(qint64 bytes);
    // red = size, green = 2 - size, blue 0, each clamped to [0, 1]; white
    // when there is no measured size.
    static QColor sizeColor(float sizeMiB);
    // A size in its plain number form ("0.052", "1.5").
    static QString sizeText(float sizeMiB);

private:
    QNetworkAccessManager *m_net;
    std::function<void(const QString &)> m_log;
    int m_inFlight = 0;
    int m_maxInFlight = 0;
};
