/*
 * Builds a button for each category of the current game, keeps the play button in step with the
 * selection and starts the game. A driving device, meaning a single one or the host, builds the
 * buttons at start; the others ask the host for its game and build them when the answer reaches
 * SetCurrentGame(). Scrolling, toggles and the AI screen are passed on through sendRemote, which
 * is empty without a room view and so is tested before use. The selection itself is held in
 * GameOptionsData.
 */
#include "UI/Screens/GameCategoryManager.h"

#include "Analytics/AnalyticsParams.h"
#include "ChatGPT/GPTCategoryCreation.h"
#include "Data/GameOptionsData.h"
#include "Managers/AudioManager.h"
#include "Managers/GameManager.h"
#include "Managers/SceneIDs.h"
#include "UI/CategoryChooseButton.h"
#include "UI/CategoryInfo.h"
#include "UI/Dialog/DialogManager.h"
#include "UI/SceneCaller.h"

#include "engine/core/Device.h"

#include <algorithm>

GameCategoryManager::GameCategoryManager(QObject *parent) : engine::Component(parent) {}

// Works the answer out afresh at each call, so a change of host takes effect. Without a device, or
// without a hub in multiplayer, nobody drives.
bool GameCategoryManager::CanDriveScreens() const
{
    if (!device()) {
        return false;
    }
    if (device()->service<GameOptionsData>().singlePlayer()) {
        return true;
    }
    GameManager *hub = GameManager::self(device());
    return hub && hub->IsMasterClient();
}

void GameCategoryManager::start()
{
    engine::Device &dev = *device();
    GameOptionsData &options = dev.service<GameOptionsData>();
    const bool drives = CanDriveScreens();
    if (drives) {
        CreateUI();
    } else {
        // Drops a game left over from earlier, so the screen has none until the host's answer
        // arrives.
        options.clearCurrentGame();
        if (sendRemote) {
            sendRemote(Target::Master, QStringLiteral("RequestCurrentGame"), {});
        }
        GameManager *hub = GameManager::self(&dev);
        if (hub && hub->LocalPlayerIsGuest()) {
            if (graphicRaycaster) {
                graphicRaycaster->setEnabled(false);
            }
            // GuestGotoScrollPosition() depends on this flag, so other players keep their own
            // scrolling.
            m_isWebGuest = true;
            emit isWebGuestChanged();
        }
    }
    setScrollPosition(0.0);
    if (drives && !options.singlePlayer()) {
        // Sent on a timer and not on change, so a guest who opens the screen late also catches up
        // with the host.
        every(0.0, 0.5, [this]() {
            if (sendRemote) {
                sendRemote(Target::Others, QStringLiteral("GuestGotoScrollPosition"), {scrollPosition()});
            }
        });
    }
    if (waitForMasterText) {
        waitForMasterText->setVisible(!drives);
    }
    if (playButton) {
        playButton->setVisible(drives);
    }
    options.setAiCategoryName(QString());
}

void GameCategoryManager::clearButtons()
{
    for (const auto &b : std::as_const(m_buttons)) {
        // A button deleted elsewhere leaves a null pointer in the list, which is skipped.
        if (b && b->item()) {
            device()->destroyObject(b->item());
        }
    }
    m_buttons.clear();
}

// Starts over each time: the selection is emptied and the play button refreshed first, so no
// choice from another game survives. The old buttons go before the game is looked up, which leaves
// the list empty when there is none.
void GameCategoryManager::CreateUI()
{
    engine::Device &dev = *device();
    GameOptionsData &options = dev.service<GameOptionsData>();
    options.clearSelectedCategories();
    CheckPlayButtonInteractivity();
    clearButtons();
    const GameData *game = options.currentGame();
    if (!game) {
        dev.log().warning(QStringLiteral("Category screen opened without a game"));
        emit buttonsChanged();
        return;
    }
    if (!categotyUiPrefab || !categoryContent) {
        dev.log().error(QStringLiteral("GameCategoryManager: no button template or container"));
        return;
    }
    for (const CategoryData &category : game->categories) {
        QObject *created = dev.create(categotyUiPrefab, categoryContent);
        auto *root = qobject_cast<QQuickItem *>(created);
        CategoryChooseButton *b = root ? engine::Component::findInTree<CategoryChooseButton>(root) : nullptr;
        if (!b) {
            dev.log().error(QStringLiteral("GameCategoryManager: the template has no CategoryChooseButton"));
            dev.destroyObject(created);
            continue;
        }
        // The callback holds the card weakly and its own copy of the category, so it depends
        // neither on the card's lifetime nor on the game's list.
        QPointer<CategoryInfo> card = infoCard;
        b->Setup(category, this, [card, category]() {
            if (card) {
                card->ShowInfo(category);
            }
        });
        m_buttons.append(b);
    }
    emit buttonsChanged();
}

void GameCategoryManager::CheckPlayButtonInteractivity()
{
    const int count = device() ? device()->service<GameOptionsData>().selectedCount() : 0;
    const bool any = count > 0;
    if (playButton) {
        playButton->setEnabled(any);
    }
    // The two signals are independent: going from 2 to 3 selected changes the count but not
    // whether play is possible.
    if (m_selectedCount != count) {
        m_selectedCount = count;
        emit selectedCountChanged();
    }
    if (m_playInteractable != any) {
        m_playInteractable = any;
        emit playInteractableChanged();
    }
}

bool GameCategoryManager::Has18PlusCategory() const
{
    const auto &selected = device()->service<GameOptionsData>().selectedCategories();
    return std::any_of(selected.begin(), selected.end(), [](const CategoryData &c) { return c.is18plus; });
}

// Collects everything the start needs before asking anything, then runs it directly or from the
// confirmation dialog. The closures capture values and the device, not this component, so a late
// answer still works with the selection as it was when play was pressed.
void GameCategoryManager::CallPlay()
{
    engine::Device &dev = *device();
    GameOptionsData &options = dev.service<GameOptionsData>();
    const GameData *game = options.currentGame();
    if (options.selectedCount() == 0 || !game) {
        return;
    }
    const bool single = options.singlePlayer();
    GameManager *hub = GameManager::self(&dev);
    // A single device counts as one player, and so does a multiplayer session without a hub.
    const int players = single ? 1 : (hub ? hub->NumberOfActualPlayers() : 1);
    const QString json = options.GetSelectedCategoriesJSON();
    const QString gameName = game->gameName;
    const int sceneIndex = SceneIDs::GetSceneIndex(game->gameScene, &dev.log());
    const QString location = QString::fromLatin1(AnalyticsParams::AnalyticsButtonsNames::category_play);
    engine::Device *d = &dev;
    auto play = [d, gameName, single, players, json, sceneIndex]() {
        if (AudioManager *audio = AudioManager::self(d)) {
            audio->PlayAudio(AudioManager::Confirm);
        }
        AnalyticsParams::SendPlayButtonAnalytics(*d, gameName, !single, players, json);
        SceneCaller::ChangeScene(*d, sceneIndex, single);
    };
    if (Has18PlusCategory()) {
        DialogManager *dialogs = DialogManager::instance(&dev);
        if (!dialogs || !plus18Dialog) {
            // Never start an adults-only game without the confirmation.
            dev.log().error(QStringLiteral("GameCategoryManager: cannot ask the 18+ confirmation"));
            return;
        }
        // Accepting reports the answer and then plays; declining only reports it and leaves the
        // player on this screen.
        dialogs->ShowDialog(
            plus18Dialog->record(),
            [d, location, single, play]() {
                AnalyticsParams::Send18PlusAnalytics(*d, location, true, !single);
                play();
            },
            [d, location, single]() { AnalyticsParams::Send18PlusAnalytics(*d, location, false, !single); });
        return;
    }
    play();
}

void GameCategoryManager::OpenAICategoryDialog(CategoryChooseButton *button)
{
    // Ignores a button pressed on a device that does not drive. The host's remote call comes with
    // a null button and gets through.
    if (!CanDriveScreens() && button) {
        return;
    }
    if (sendRemote && CanDriveScreens() && !device()->service<GameOptionsData>().singlePlayer()) {
        // The receiver does not drive, so it fails this test and the call is not sent round again.
        sendRemote(Target::WebGuests, QStringLiteral("OpenAICategoryDialog"), {});
    }
    m_aiButton = button;
    if (aiCategoryScreen) {
        if (auto *creation = engine::Component::findInTree<GPTCategoryCreation>(aiCategoryScreen)) {
            // Set up before the screen is shown, so it does not appear with the previous button's
            // state.
            creation->Setup(button);
        }
        aiCategoryScreen->setVisible(true);
    }
    if (chooseCategoryScreen) {
        chooseCategoryScreen->setVisible(false);
    }
    m_aiScreenOpen = true;
    emit aiScreenChanged();
}

void GameCategoryManager::CloseAICreationScreen()
{
    if (sendRemote && CanDriveScreens() && !device()->service<GameOptionsData>().singlePlayer()) {
        // Closing goes to all other players, opening only to the web guests; for a player whose AI
        // screen was not open it just shows the category list.
        sendRemote(Target::Others, QStringLiteral("CloseAICreationScreen"), {});
    }
    if (aiCategoryScreen) {
        aiCategoryScreen->setVisible(false);
    }
    if (chooseCategoryScreen) {
        chooseCategoryScreen->setVisible(true);
    }
    m_aiScreenOpen = false;
    emit aiScreenChanged();
}

void GameCategoryManager::SetCurrentGame(const QString &recordName)
{
    GameOptionsData &options = device()->service<GameOptionsData>();
    // An unknown name leaves the current game and its buttons untouched.
    if (!options.findGame(recordName)) {
        device()->log().warning(QStringLiteral("SetCurrentGame: no game named ") + recordName);
        return;
    }
    options.setCurrentGame(recordName);
    CreateUI();
}

void GameCategoryManager::GuestGotoScrollPosition(float position)
{
    if (!m_isWebGuest) {
        return;
    }
    // Glides from where the list stands now to the received position instead of jumping there.
    tween<float>([this]() { return static_cast<float>(scrollPosition()); },
                 [this](const float &p) { setScrollPosition(p); }, position, 1.0);
}

void GameCategoryManager::ClientActivateCategory(const QString &catName, bool activate)
{
    // Does not stop at the first match, so buttons sharing a name all follow; a name without a
    // button changes nothing.
    for (const auto &b : std::as_const(m_buttons)) {
        if (b && b->categoryName() == catName) {
            b->ChangeToggle(activate);
        }
    }
}

void GameCategoryManager::SendCategoryActivation(const QString &categoryName, bool activate)
{
    // Does nothing without a room view. Receivers accept this call from the host only.
    if (sendRemote) {
        sendRemote(Target::Others, QStringLiteral("ClientActivateCategory"), {categoryName, activate});
    }
}

const GameCategoryManager::ScrollerHandles &GameCategoryManager::scrollerHandles() const
{
    // Binds on first use and again only when another scroller has been set, so repeated reads
    // reuse the same handles.
    if (m_boundScroller != scroller) {
        m_boundScroller = scroller;
        const QString owner = QStringLiteral("GameCategoryManager");
        m_scroller.contentY.bind(scroller, "contentY", log(), owner);
        m_scroller.contentHeight.bind(scroller, "contentHeight", log(), owner);
        m_scroller.originY.bind(scroller, "originY", log(), owner, false);
    }
    return m_scroller;
}

double GameCategoryManager::scrollPosition() const
{
    if (!scroller) {
        return 0.0;
    }
    const ScrollerHandles &h = scrollerHandles();
    const double range = h.contentHeight.get() - scroller->height();
    // Content that fits the view cannot scroll and counts as being at the top; this also avoids
    // dividing by zero.
    if (range <= 0.0) {
        return 0.0;
    }
    // Measured from originY, as the content need not begin at 0. With a content height of 1000, a
    // view of 400, an origin of 0 and contentY at 150, the result is 150 / 600 = 0.25. The clamp
    // absorbs a drag beyond either end.
    const double y = h.contentY.get() - h.originY.get();
    return std::clamp(y / range, 0.0, 1.0);
}

void GameCategoryManager::setScrollPosition(double normalised)
{
    if (!scroller) {
        return;
    }
    const ScrollerHandles &h = scrollerHandles();
    const double range = std::max(0.0, h.contentHeight.get() - scroller->height());
    // The reverse of scrollPosition(): 0.25 over a range of 600 with an origin of -50 sets
    // contentY to 100. When the content fits, the range is 0 and the list goes to its origin.
    h.contentY.set(h.originY.get() + std::clamp(normalised, 0.0, 1.0) * range);
}

CategoryChooseButton *GameCategoryManager::button(int index) const
{
    return index >= 0 && index < m_buttons.size() ? m_buttons[index].data() : nullptr;
}

CategoryChooseButton *GameCategoryManager::buttonFor(const QString &categoryName) const
{
    // The first living button with that name wins; null when there is none.
    for (const auto &b : m_buttons) {
        if (b && b->categoryName() == categoryName) {
            return b.data();
        }
    }
    return nullptr;
}
