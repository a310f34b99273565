#pragma once

#include "engine/core/Component.h"

#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class Card;

// The first card's hint of the swipe, on a device that has not seen it: once
// a card first lies face up at rest in single-device play, the card nudges
// aside and back (the view draws a finger leading it) until the player first
// drags it or the card changes. Remembered as seen under `seenKey` the way
// the first-time tutorials are, when it first shows.
//
//   SwipeHint { card: cardLogic; seenKey: "FTUE_CARD_SWIPE" }
class SwipeHint : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *card READ cardObject WRITE setCardObject NOTIFY configChanged)
    Q_PROPERTY(QString seenKey MEMBER m_seenKey NOTIFY configChanged)
    // One nudge and the pause after it, in seconds.
    Q_PROPERTY(double period MEMBER m_period NOTIFY configChanged)
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    // Where the nudge is: 0 at rest, -1 at its reach to the left.
    Q_PROPERTY(double nudge READ nudge NOTIFY nudgeChanged)

public:
    // Share of the period the nudge itself takes; the rest is a pause.
    static constexpr double kNudgeShare = 0.45;

    explicit SwipeHint(QObject *parent = nullptr) : engine::Component(parent) {}

    bool active() const { return m_active; }
    double nudge() const { return m_nudge; }
    QObject *cardObject() const;
    void setCardObject(QObject *card);

signals:
    void configChanged();
    void activeChanged();
    void nudgeChanged();

protected:
    void start() override;
    void update() override;

private:
    bool cardAtRest() const;
    void finish();
    void setNudge(double n);

    QPointer<Card> m_card;
    QString m_seenKey;
    double m_period = 1.6;
    bool m_active = false;
    bool m_done = false;
    double m_time = 0.0;
    double m_nudge = 0.0;
};
