#pragma once

#include "engine/core/Component.h"

#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class GPTCategoryCreation;

// One theme suggestion of the AI creation screen. The button's look binds
// to sugestionText and pressable; its press calls Press().
class AISugestionButton : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString sugestionText READ sugestionText NOTIFY setupChanged)
    Q_PROPERTY(bool pressable READ pressable NOTIFY setupChanged)

public:
    explicit AISugestionButton(QObject *parent = nullptr) : engine::Component(parent) {}

    void Setup(const QString &sugestion, GPTCategoryCreation *gptCategoryCreation);
    Q_INVOKABLE void Press();

    QString sugestionText() const { return m_text; }
    // Not on the web build, where guests only watch.
    bool pressable() const { return m_pressable; }

signals:
    void setupChanged();

private:
    QString m_text;
    bool m_pressable = false;
    QPointer<GPTCategoryCreation> m_creation;
};
