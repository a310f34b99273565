/*
 * Holds one category with its two callbacks and decides whether a press may run them. Until Setup
 * has supplied the callbacks, presses do nothing. An ordinary category runs its callback at once,
 * while an 18+ one hands it to a confirmation dialog.
 */
#include "UI/RVCategoryChooseButton.h"

#include "Ads/RewardedCategoryManager.h"
#include "Analytics/AnalyticsParams.h"
#include "UI/Dialog/DialogManager.h"

#include "engine/core/Device.h"

RVCategoryChooseButton::RVCategoryChooseButton(QObject *parent) : engine::Component(parent) {}

void RVCategoryChooseButton::Setup(const CategoryData &categoryData, bool isMultiplayer, Action onCategoryClick,
                                   Action onInfoClick)
{
    m_category = categoryData;
    m_isMultiplayer = isMultiplayer;
    m_onCategory = std::move(onCategoryClick);
    m_onInfo = std::move(onInfoClick);
    m_iconUrl = QUrl(device()->resources().url(categoryData.icon));
    emit setupChanged();
}

bool RVCategoryChooseButton::pressable() const
{
    // A button with no offer, or whose offer has been destroyed, is not restricted; otherwise the
    // offer must be open and its panel unlocked.
    return !offer || (offer->offerState() == RewardedCategoryManager::OfferOpen && !offer->panelLocked());
}

void RVCategoryChooseButton::PressInfo()
{
    if (pressable() && m_onInfo) {
        m_onInfo();
    }
}

void RVCategoryChooseButton::PressButton()
{
    if (!pressable() || !m_onCategory) {
        return;
    }
    if (!m_category.is18plus) {
        m_onCategory();
        return;
    }
    engine::Device *dev = device();
    DialogManager *dialogs = DialogManager::instance(dev);
    if (!dialogs || !is18PlusDialog) {
        // Never deal adults-only cards without the confirmation.
        dev->log().error(QStringLiteral("RVCategoryChooseButton: cannot ask the 18+ confirmation"));
        return;
    }
    const QString location = QString::fromLatin1(AnalyticsParams::AnalyticsButtonsNames::rv_category_select);
    const bool multiplayer = m_isMultiplayer;
    // Copied into locals so that the dialog's callbacks do not capture this: the answer comes
    // later, when the button may be gone or set up for another category.
    const Action pick = m_onCategory;
    dialogs->ShowDialog(
        is18PlusDialog->record(),
        [dev, location, multiplayer, pick] {
            pick();
            AnalyticsParams::Send18PlusAnalytics(*dev, location, true, multiplayer);
        },
        [dev, location, multiplayer] { AnalyticsParams::Send18PlusAnalytics(*dev, location, false, multiplayer); });
}
