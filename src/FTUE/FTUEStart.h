#pragma once

#include "engine/core/Component.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include "FTUE/FTUEStep.h"

// Starts a screen's first-time tutorial a moment after the screen opens,
// when it is meant for this kind of session and this device has not seen it.
class FTUEStart : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(FTUEType ftueType MEMBER ftueType NOTIFY configChanged)
    Q_PROPERTY(QObject *gameOptions MEMBER gameOptions NOTIFY configChanged)
    Q_PROPERTY(double startDelay MEMBER startDelay NOTIFY configChanged)
    Q_PROPERTY(QString ftueKey MEMBER ftueKey NOTIFY configChanged)
    Q_PROPERTY(FTUEStep *fisrtStep MEMBER fisrtStep NOTIFY configChanged)
    Q_PROPERTY(bool masterClient MEMBER masterClient NOTIFY configChanged)
    Q_PROPERTY(bool startWhen MEMBER startWhen NOTIFY configChanged)

public:
    enum FTUEType { Simple = 0, SinglePlayer = 1, Multiplayer = 2, MultiplayerMaster = 3, MultiplayerGuest = 4 };
    Q_ENUM(FTUEType)

    // The value written under the key when the tutorial starts.
    static constexpr const char *kViewed = "viewed";

    explicit FTUEStart(QObject *parent = nullptr) : engine::Component(parent) {}

    FTUEType ftueType = Simple;
    // The session options; read for their `singlePlayer` property.
    QPointer<QObject> gameOptions;
    double startDelay = 0.0;
    QString ftueKey;
    QPointer<FTUEStep> fisrtStep;
    // Whether this device is the room's master client; the screen binds it
    // (or installs isMasterClient) from the room connection.
    bool masterClient = false;
    // The tutorial waits (after startDelay) until this holds: a tip about a
    // control that only means something once it can be used. It is marked
    // as seen only when it shows.
    bool startWhen = true;
    std::function<bool()> isMasterClient;

    static bool Applies(FTUEType type, bool singlePlayer, bool master);

    Q_INVOKABLE void DeleteKey();
    Q_INVOKABLE void DeleteAllKeys();

signals:
    void configChanged();

protected:
    void start() override;

private:
    engine::Routine Begin();
};
