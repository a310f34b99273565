/*
 * Hands the address to the platform; without a device nothing happens.
 */
#include "UI/Widgets/SocialMediaUI.h"

#include "engine/core/Device.h"

void SocialMediaUI::CallWebPage(const QString &url)
{
    if (device()) {
        device()->platform().openUrl(url);
    }
}
