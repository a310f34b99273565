#pragma once

#include "engine/core/Component.h"

#include <QtQml/qqmlregistration.h>

// Switches analytics collection on when the analytics service reports ready
// and sends the stored summary of the last game as "GameFinished". The
// player's choice "ANALYTICS_COLLECTION" (1 = on, the default; 0 = off;
// collectionAllowed) keeps collection off: nothing is queued or sent, and
// turning it off drops the offline queue.
// Also starts the second analytics service, which the app sends nothing.
class AnalyticsManager : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool collectionAllowed READ collectionAllowed WRITE setCollectionAllowed NOTIFY collectionAllowedChanged)

public:
    explicit AnalyticsManager(QObject *parent = nullptr);

    // The listener run when the analytics service is ready.
    Q_INVOKABLE void SetAnalyticsColection();
    // Sends the stored game summary and deletes it.
    Q_INVOKABLE void SendEndGameData();

    bool collectionAllowed() const;
    void setCollectionAllowed(bool allowed);

signals:
    void collectionAllowedChanged();

protected:
    void awake() override;
    void start() override;

private:
    engine::Routine StartSecondService();
    bool m_secondReady = false;
};
