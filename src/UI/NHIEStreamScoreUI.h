#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The audience row of NHIE: the chat's two counts of the round and a bar
// that glides toward the share of "I never" answers (one half with no
// votes). The game owns one, steps it every frame and the audience row of
// its answer screen binds to it.
class NHIEStreamScoreUI : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the NHIE game")
    // Count of "I have" answers, in decimal.
    Q_PROPERTY(QString haveNumber READ haveNumber NOTIFY valuesChanged)
    // Count of "I never" answers, in decimal.
    Q_PROPERTY(QString neverNumber READ neverNumber NOTIFY valuesChanged)
    // The fraction the bar is drawn filled to now, 0 to 1.
    Q_PROPERTY(double fill READ fill NOTIFY fillChanged)
    // The fraction the bar glides toward.
    Q_PROPERTY(double targetBarValue READ targetBarValue NOTIFY valuesChanged)

public:
    explicit NHIEStreamScoreUI(QObject *parent = nullptr);

    // Resets the row; the two arguments are not used.
    void Setup(int have, int never);
    // Both counts "0", the bar at one half at once.
    void Reset();
    void SetValues(int have, int never);
    // One frame: the fill moves toward the target by twice the frame's
    // duration of the distance left (never past it).
    void step(double deltaTime);

    QString haveNumber() const { return m_haveNumber; }
    QString neverNumber() const { return m_neverNumber; }
    double fill() const { return m_fill; }
    double targetBarValue() const { return m_targetBarValue; }

signals:
    void valuesChanged();
    void fillChanged();

private:
    void setFill(double fill);

    QString m_haveNumber = QStringLiteral("0");
    QString m_neverNumber = QStringLiteral("0");
    double m_fill = 0.5;
    double m_targetBarValue = 0.5;
};
