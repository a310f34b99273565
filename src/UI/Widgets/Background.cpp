#include "UI/Widgets/Background.h"

#include "engine/core/Device.h"

void Background::start()
{
    QQuickItem *layer = device()->backgroundLayer();
    if (!item() || !layer || item()->parentItem() == layer) {
        return;
    }
    // Both parents: the scene's teardown must not take it with it.
    item()->setParentItem(layer);
    item()->setParent(layer);
}
