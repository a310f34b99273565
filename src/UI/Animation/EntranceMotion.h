#pragma once

#include "engine/core/Component.h"

#include <QtQml/qqmlregistration.h>

// An element's entrance, run on the device's frame loop: each time the
// element comes on screen, `progress` waits delay + min(order, maxOrder) ×
// stagger seconds and then eases from 0 to 1 over `duration` seconds. The
// element binds its look to it, so the rows of a list come in one after
// another:
//
//   Item {      // a row, created inside a Column
//       opacity: entrance.progress
//       transform: Translate { y: entrance.offset }
//       EntranceMotion { id: entrance; orderFromPlace: true; rise: 48 }
//   }
//
// With orderFromPlace the order is the element's place among its parent's
// children when it comes on screen (a positioner's own index is only known
// once it has laid the rows out, after they have started).
//
// `offset` is rise × (1 − progress): the element starts `rise` units below
// its place and settles on it. With `instant` set an entrance ends at once.
class EntranceMotion : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double duration MEMBER duration NOTIFY configChanged)
    Q_PROPERTY(double delay MEMBER delay NOTIFY configChanged)
    Q_PROPERTY(int order MEMBER order NOTIFY configChanged)
    Q_PROPERTY(bool orderFromPlace MEMBER orderFromPlace NOTIFY configChanged)
    Q_PROPERTY(double stagger MEMBER stagger NOTIFY configChanged)
    Q_PROPERTY(int maxOrder MEMBER maxOrder NOTIFY configChanged)
    Q_PROPERTY(double rise MEMBER rise NOTIFY configChanged)
    Q_PROPERTY(bool instant MEMBER instant NOTIFY configChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(double offset READ offset NOTIFY progressChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY progressChanged)

public:
    explicit EntranceMotion(QObject *parent = nullptr);

    double duration = 0.3;
    double delay = 0.0;
    int order = 0;
    bool orderFromPlace = false;
    double stagger = 0.05;
    int maxOrder = 8;
    double rise = 0.0;
    bool instant = false;

    double progress() const { return m_progress; }
    double offset() const { return rise * (1.0 - m_progress); }
    bool playing() const { return m_tween.active(); }
    // The order the next entrance uses.
    int effectiveOrder() const;
    // Seconds from the element coming on screen to the start of its motion.
    double startDelay() const;

    // Runs the entrance again from the start (also what coming on screen does).
    Q_INVOKABLE void Play();
    // Ends a running entrance at once.
    Q_INVOKABLE void Finish();

signals:
    void configChanged();
    void progressChanged();

protected:
    void onEnable() override;
    void onDisable() override;

private:
    void setProgress(double p);

    double m_progress = 0.0;
    engine::TweenRef<double> m_tween;
};
