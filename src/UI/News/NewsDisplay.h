#pragma once

#include "engine/core/Component.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

// Holds the record of an in-app news message and can write it to the
// developer log; it shows nothing and does nothing on its own.
class NewsDisplay : public engine::Component {
    Q_OBJECT
    QML_ELEMENT

public:
    struct MSGJSON {
        QString Key;
        QString Title;
        QString Body;
        QString ImageURL;
    };

    explicit NewsDisplay(QObject *parent = nullptr);

    // The message as one JSON object, members in field order.
    static QByteArray ToJson(const MSGJSON &msg);
    // Writes ToJson(msg) to the developer log.
    void GenerateNEWSJSON(const MSGJSON &msg);
    Q_INVOKABLE void GenerateNEWSJSON(const QString &key, const QString &title, const QString &body,
                                      const QString &imageUrl);
};
