/*
 * Keeps the looks of a gradient image and the one state that is remembered, isInactive. The looks
 * and the image are QPointers, so an object destroyed elsewhere reads as null here. QML assigns
 * them as properties, and the invokable setters then choose which look the image gets.
 */
#pragma once

#include "engine/core/Component.h"

#include <QColor>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "Shaders/UIGradient/GradientImage.h"

// Switches a gradient image between its four looks (normal, selected,
// pressed, inactive) and gives the object colours of its own.
class GradientSpritesStates : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(GradientLook *normalMaterial MEMBER normalMaterial NOTIFY looksChanged)
    Q_PROPERTY(GradientLook *selectedMaterial MEMBER selectedMaterial NOTIFY looksChanged)
    Q_PROPERTY(GradientLook *inactiveMaterial MEMBER inactiveMaterial NOTIFY looksChanged)
    Q_PROPERTY(GradientLook *pressedMaterial MEMBER pressedMaterial NOTIFY looksChanged)
    Q_PROPERTY(GradientImage *img MEMBER img NOTIFY looksChanged)
    Q_PROPERTY(bool isInactive READ inactive WRITE SetInactive NOTIFY isInactiveChanged)

public:
    explicit GradientSpritesStates(QObject *parent = nullptr);

    // SetColor points this at a new look, leaving the colours of the one assigned from outside as
    // they were.
    QPointer<GradientLook> normalMaterial;
    QPointer<GradientLook> selectedMaterial;
    QPointer<GradientLook> inactiveMaterial;
    QPointer<GradientLook> pressedMaterial;
    // If left null, the item this component sits on is used, provided it is a GradientImage.
    QPointer<GradientImage> img;
    bool isInactive = false;

    bool inactive() const { return isInactive; }

    Q_INVOKABLE void SetInactive(bool value);
    Q_INVOKABLE void SetSelected(bool value);
    Q_INVOKABLE void SetPressed(bool value);
    // Changes the normal look only; the selected, pressed and inactive ones keep their colours.
    Q_INVOKABLE void SetColor(const QColor &color1, const QColor &color2, double direction);

signals:
    void looksChanged();
    void isInactiveChanged();

protected:
    void awake() override;

private:
    void findImage();
    void use(GradientLook *look);
};
