#pragma once

#include "Shaders/UIGradient/GradientMesh.h"

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// The gradient material's three inputs ("_RColor0", "_RColor1",
// "_RGradientAngle"). Looks are shared by default; GradientSpritesStates
// copies one when an object needs its own colours.
class GradientLook : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color0 READ color0 WRITE setColor0 NOTIFY changed)
    Q_PROPERTY(QColor color1 READ color1 WRITE setColor1 NOTIFY changed)
    Q_PROPERTY(double angle READ angle WRITE setAngle NOTIFY changed)

public:
    explicit GradientLook(QObject *parent = nullptr) : QObject(parent) {}

    QColor color0() const { return m_c0; }
    QColor color1() const { return m_c1; }
    double angle() const { return m_angle; }
    void setColor0(const QColor &c);
    void setColor1(const QColor &c);
    void setAngle(double a);

    // The material property names of the gradient.
    Q_INVOKABLE void setProperty(const QString &name, const QVariant &value);
    GradientLook *copy(QObject *parent) const;

signals:
    void changed();

private:
    QColor m_c0 = Qt::white;
    QColor m_c1 = Qt::white;
    double m_angle = 0.0;
};

// An image drawn through the gradient look: the image (or, with no source,
// a rounded shape of `radius`) is nine-sliced by `border`, and its pixels
// are coloured by the look's two-colour gradient at `angle`, times `color`.
// Painted with QPainter so the software scene graph and screenshots show
// exactly what the hardware one does.
class GradientImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(GradientLook *material READ material WRITE setMaterial NOTIFY materialChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY shapeChanged)
    Q_PROPERTY(double borderLeft MEMBER m_borderLeft NOTIFY shapeChanged)
    Q_PROPERTY(double borderTop MEMBER m_borderTop NOTIFY shapeChanged)
    Q_PROPERTY(double borderRight MEMBER m_borderRight NOTIFY shapeChanged)
    Q_PROPERTY(double borderBottom MEMBER m_borderBottom NOTIFY shapeChanged)
    Q_PROPERTY(double pixelsPerUnit MEMBER m_ppu NOTIFY shapeChanged)
    Q_PROPERTY(bool fillCenter MEMBER m_fillCenter NOTIFY shapeChanged)
    Q_PROPERTY(int materialChanges READ materialChanges NOTIFY materialChanged)

public:
    explicit GradientImage(QQuickItem *parent = nullptr);

    QUrl source() const { return m_source; }
    void setSource(const QUrl &url);
    GradientLook *material() const { return m_material; }
    void setMaterial(GradientLook *look);
    QColor color() const { return m_color; }
    void setColor(const QColor &c);
    double radius() const { return m_radius; }
    void setRadius(double r);
    // How often the look was switched (for tests and the gallery).
    int materialChanges() const { return m_materialChanges; }

    // The mesh this image is drawn with at its current size.
    gradientmesh::Mesh buildMesh() const;

    void paint(QPainter *painter) override;

signals:
    void sourceChanged();
    void materialChanged();
    void colorChanged();
    void shapeChanged();

private:
    QImage shapeImage() const;

    QUrl m_source;
    QImage m_image;
    QPointer<GradientLook> m_material;
    QMetaObject::Connection m_lookConn;
    QColor m_color = Qt::white;
    double m_radius = 0.0;
    double m_borderLeft = 0, m_borderTop = 0, m_borderRight = 0, m_borderBottom = 0;
    double m_ppu = 1.0;
    bool m_fillCenter = true;
    int m_materialChanges = 0;
};
