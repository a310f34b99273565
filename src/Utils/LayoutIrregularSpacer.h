#pragma once

#include "engine/core/Component.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

// Spreads the rows of a list over its height so that a fraction of a row
// shows at the bottom (a hint that the list scrolls).
class LayoutIrregularSpacer : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double minSpace MEMBER minSpace NOTIFY configChanged)
    Q_PROPERTY(double maxSpace MEMBER maxSpace NOTIFY configChanged)
    Q_PROPERTY(QObject *layoutGroup MEMBER layoutGroup NOTIFY configChanged)
    Q_PROPERTY(QQuickItem *trans MEMBER trans NOTIFY configChanged)
    Q_PROPERTY(double elementSize MEMBER elementSize NOTIFY configChanged)

public:
    explicit LayoutIrregularSpacer(QObject *parent = nullptr) : engine::Component(parent) {}

    double minSpace = 0.0;
    double maxSpace = 0.0;
    QPointer<QObject> layoutGroup; // anything with a `spacing` property
    QPointer<QQuickItem> trans;
    double elementSize = 0.0;

    struct Result {
        double rows = 0.0;
        double spacing = 0.0;
    };
    // Rows shown (whole rows + 0.4, one fewer when too tight, then + 0.05
    // until the gap is at most maxSpace) and the gap between them.
    static Result Compute(double height, double elementSize, double minSpace, double maxSpace);

    int passes() const { return m_passes; }

signals:
    void configChanged();

protected:
    void start() override;
    void update() override;

private:
    engine::ItemProperty<qreal> m_spacing;
    QPointer<QObject> m_boundGroup;
    void apply();
    int m_passes = 0;
};
