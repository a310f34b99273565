/*
 * Holds the dots, the steps and the current index for a timer that starts when the component is
 * enabled. QML sees the steps as a variant list, which is converted to and from vectors.
 */
#pragma once

#include "engine/core/Component.h"

#include <QQmlListProperty>
#include <QVariantList>
#include <QVector3D>
#include <QtQml/qqmlregistration.h>

// The "waiting" dots: every sequenceTime seconds the next step of the
// sequence gives the three dots their opacities.
class ThreeDots : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQmlListProperty<QObject> dots READ dotList NOTIFY configChanged)
    Q_PROPERTY(QVariantList sequence READ sequenceList WRITE setSequenceList NOTIFY configChanged)
    Q_PROPERTY(double sequenceTime MEMBER sequenceTime NOTIFY configChanged)
    Q_PROPERTY(int sequenceIndex MEMBER sequenceIndex NOTIFY sequenceIndexChanged)

public:
    explicit ThreeDots(QObject *parent = nullptr) : engine::Component(parent) {}

    QList<QObject *> dots;
    // One vector per step: x, y and z are the opacities of the first, second and third dot.
    QList<QVector3D> sequence;
    double sequenceTime = 0.3;
    int sequenceIndex = 0;

    // QML works directly on the dots list, so appending to it does not emit configChanged.
    QQmlListProperty<QObject> dotList() { return {this, &dots}; }
    QVariantList sequenceList() const;
    void setSequenceList(const QVariantList &list);

signals:
    void configChanged();
    void sequenceIndexChanged();

protected:
    void onEnable() override;

private:
    void advance();
};
