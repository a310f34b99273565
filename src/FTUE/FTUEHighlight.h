#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// A highlight layer of a tutorial step: it sits on the highlighted element
// and knows the element's shape (its TipShape radius, -1 when it declares
// none), so the ring and the overlay's hole follow it.
class FTUEHighlight : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *sourceItem READ sourceItem WRITE setSourceItem NOTIFY sourceItemChanged)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius NOTIFY cornerRadiusChanged)

public:
    explicit FTUEHighlight(QQuickItem *parent = nullptr) : QQuickItem(parent) {}

    QQuickItem *sourceItem() const { return m_source; }
    void setSourceItem(QQuickItem *item);
    qreal cornerRadius() const { return m_radius; }

signals:
    void sourceItemChanged();
    void cornerRadiusChanged();

private:
    void readShape();
    QPointer<QQuickItem> m_source;
    QMetaObject::Connection m_shapeWatch;
    qreal m_radius = -1;
};
