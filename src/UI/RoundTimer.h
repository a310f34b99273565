#pragma once

#include "UI/Gradient/GradientSpritesStates.h"
#include "engine/core/Component.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The round's timer display in room play: a bar that shrinks as the round
// runs out, a red overlay pulsing through the second half, and the gate of
// the host's next-card button. The round engine owns the time and pushes it
// in (thisRoundTime, then UpdatedTime()).
class RoundTimer : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(float maxRoundTime READ maxRoundTime WRITE setMaxRoundTime NOTIFY changed)
    Q_PROPERTY(float thisRoundTime READ thisRoundTime WRITE setThisRoundTime NOTIFY changed)
    Q_PROPERTY(float timerRedSin READ timerRedSin NOTIFY changed)
    Q_PROPERTY(QQuickItem *timerMask MEMBER m_timerMask NOTIFY changed)
    Q_PROPERTY(QQuickItem *timerRed MEMBER m_timerRed NOTIFY changed)
    Q_PROPERTY(QQuickItem *nextRoundButton MEMBER m_nextRoundButton NOTIFY changed)
    Q_PROPERTY(GradientSpritesStates *nextRoundButtonGradient MEMBER m_nextRoundButtonGradient NOTIFY changed)
    // Whether this display sits on the host of a room (only the host's
    // button opens when time is up).
    Q_PROPERTY(bool isHost READ isHost WRITE setIsHost NOTIFY changed)
    // What the display shows, for the scene to bind its look to.
    Q_PROPERTY(float barWidth READ barWidth NOTIFY displayChanged)
    Q_PROPERTY(float overlayAlpha READ overlayAlpha NOTIFY displayChanged)
    Q_PROPERTY(bool buttonActive READ buttonActive NOTIFY displayChanged)

public:
    // Full width of the bar in layout units.
    static constexpr float kFullWidth = 960.0f;

    explicit RoundTimer(QObject *parent = nullptr);
    bool isHost() const { return m_isHost; }
    void setIsHost(bool host)
    {
        if (m_isHost != host) {
            m_isHost = host;
            emit changed();
        }
    }

    float maxRoundTime() const { return m_maxRoundTime; }
    void setMaxRoundTime(float v);
    float thisRoundTime() const { return m_thisRoundTime; }
    void setThisRoundTime(float v);
    float timerRedSin() const { return m_timerRedSin; }
    float barWidth() const { return m_barWidth; }
    float overlayAlpha() const { return m_overlayAlpha; }
    bool buttonActive() const { return m_buttonActive; }

    // Refreshes the display from maxRoundTime and thisRoundTime.
    Q_INVOKABLE void UpdatedTime();

signals:
    void changed();
    void displayChanged();

private:
    void show(float width, float alpha, bool buttonActive);

    float m_maxRoundTime = 0.0f;
    float m_thisRoundTime = 0.0f;
    float m_timerRedSin = -1.0f;
    QQuickItem *m_timerMask = nullptr;
    QQuickItem *m_timerRed = nullptr;
    QQuickItem *m_nextRoundButton = nullptr;
    QPointer<GradientSpritesStates> m_nextRoundButtonGradient;
    bool m_isHost = false;
    float m_barWidth = kFullWidth;
    float m_overlayAlpha = 0.0f;
    bool m_buttonActive = false;
};
