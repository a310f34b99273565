/*
 * Creates the background only if the device's background layer does not hold one yet. The layer's
 * own children are searched instead of a flag, so a background made by an earlier scene counts
 * too.
 */
#include "UI/Screens/SharedBackground.h"

#include "UI/Widgets/Background.h"

#include "engine/core/Device.h"

QQuickItem *SharedBackground::existing(engine::Device &device)
{
    QQuickItem *layer = device.backgroundLayer();
    if (!layer) {
        return nullptr;
    }
    for (QQuickItem *child : layer->childItems()) {
        // The component is looked for among the item's direct children only.
        for (QObject *o : child->children()) {
            if (qobject_cast<Background *>(o)) {
                return child;
            }
        }
    }
    return nullptr;
}

void SharedBackground::awake()
{
    if (!background || existing(*device())) {
        return;
    }
    // Created straight into the layer, so the first frame already shows it.
    if (!device()->create(background, device()->backgroundLayer())) {
        device()->log().error(QStringLiteral("SharedBackground: the background could not be created"));
    }
}
