/*
 * Picks one of four looks and sets it on a gradient image. awake and the setters all go through
 * use(), which does nothing while no image is known, and inactive takes precedence over selected
 * and pressed. SetColor replaces the normal look with one owned by this object and disposes of its
 * own earlier copy.
 */
#include "UI/Gradient/GradientSpritesStates.h"

#include "Shaders/UIGradient/GradientImage.h"

GradientSpritesStates::GradientSpritesStates(QObject *parent) : engine::Component(parent) {}

void GradientSpritesStates::findImage()
{
    if (!img) {
        img = qobject_cast<GradientImage *>(item());
    }
}

void GradientSpritesStates::use(GradientLook *look)
{
    if (img) {
        img->setMaterial(look);
    }
}

void GradientSpritesStates::awake()
{
    findImage();
    // Applied directly, because SetInactive returns early when the flag is unchanged and would set
    // no look at startup.
    use(isInactive ? inactiveMaterial : normalMaterial);
}

void GradientSpritesStates::SetInactive(bool value)
{
    findImage();
    if (value == isInactive) {
        return;
    }
    use(value ? inactiveMaterial : normalMaterial);
    isInactive = value;
    emit isInactiveChanged();
}

void GradientSpritesStates::SetSelected(bool value)
{
    if (!isInactive) {
        use(value ? selectedMaterial : normalMaterial);
    }
}

void GradientSpritesStates::SetPressed(bool value)
{
    if (!isInactive) {
        // Selected and pressed are not remembered: releasing the press shows the normal look, even
        // after SetSelected(true).
        use(value ? pressedMaterial : normalMaterial);
    }
}

void GradientSpritesStates::SetColor(const QColor &color1, const QColor &color2, double direction)
{
    // A copy of its own, so objects sharing a look keep their colours apart.
    GradientLook *own = normalMaterial ? normalMaterial->copy(this) : new GradientLook(this);
    own->setProperty(QStringLiteral("_RColor0"), color1);
    own->setProperty(QStringLiteral("_RColor1"), color2);
    own->setProperty(QStringLiteral("_RGradientAngle"), direction);
    GradientLook *previous = normalMaterial;
    normalMaterial = own;
    emit looksChanged();
    findImage();
    // An inactive object keeps its inactive look; the new colours appear with SetInactive(false).
    if (!isInactive) {
        use(own);
    }
    // A copy made by an earlier call is nobody else's: let it go.
    if (previous && previous->parent() == this) {
        // The use() above is skipped while inactive, so an image still holding the old copy is
        // moved off it before the deletion.
        if (img && img->material() == previous) {
            img->setMaterial(own);
        }
        previous->deleteLater();
    }
}
