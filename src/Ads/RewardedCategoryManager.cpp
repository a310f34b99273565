/*
 * Runs a small state machine between the game and the rewarded video. CalledNextQuestion counts
 * requests while the state is Dealing and, when a random draw passes the curve, tells the game to
 * wait and opens the panel (OfferOpen). A pick moves on to Watching through ShowAd; a decline goes
 * straight back to Dealing. RVAdShowComplete and ResumeDealing end the Watching state. The three
 * methods that end an offer keep one order: state to Dealing, wait flag cleared, next card called.
 * The state checks at their tops make late or repeated calls harmless to that order.
 */
#include "Ads/RewardedCategoryManager.h"

#include "Analytics/AnalyticsParams.h"
#include "Data/GameData.h"
#include "Data/GameOptionsData.h"
#include "Language/LanguagesMng.h"
#include "Language/TextMeshProID.h"
#include "Managers/GameAds.h"
#include "Managers/GameManager.h"
#include "Managers/RemoteConfig.h"
#include "UI/CategoryInfo.h"
#include "UI/Dialog/Dialog.h"
#include "UI/RVCategoryChooseButton.h"

#include "engine/core/Device.h"

namespace {
} // namespace

RewardedCategoryManager::RewardedCategoryManager(QObject *parent) : engine::Component(parent) {}

RewardedCategoryManager::~RewardedCategoryManager() = default;

// The object set in the scene wins. When it is null or of another type, the cast gives null and
// the device's own service is used, so callers get a reference in both cases.
GameOptionsData &RewardedCategoryManager::options() const
{
    if (auto *o = qobject_cast<GameOptionsData *>(gameOptions.data())) {
        return *o;
    }
    return device()->service<GameOptionsData>();
}

bool RewardedCategoryManager::isMultiplayer() const
{
    return !options().singlePlayer();
}

// Without a GameManager in a multiplayer game this answers false, so a device that cannot tell
// whether it is the host makes no offer.
bool RewardedCategoryManager::isDealingDevice() const
{
    if (!isMultiplayer()) {
        return true;
    }
    GameManager *hub = GameManager::self(device());
    return hub && hub->IsMasterClient();
}

int RewardedCategoryManager::playerCount() const
{
    if (!isMultiplayer()) {
        return 1;
    }
    GameManager *hub = GameManager::self(device());
    return hub ? hub->NumberOfActualPlayers() : 1;
}

// Gives an empty name when no game is selected; the analytics calls below pass it on as it is.
QString RewardedCategoryManager::gameName() const
{
    const GameData *g = options().currentGame();
    return g ? g->gameName : QString();
}

void RewardedCategoryManager::setCardsToAdd(int n)
{
    if (m_cardsToAdd != n) {
        m_cardsToAdd = n;
        emit cardsToAddChanged();
    }
}

// An object that is not a Game leaves m_game null, and CalledNextQuestion, DeclinedRV and the two
// video endings then return at once. The QObject pointer is kept beside it for the property's
// getter.
void RewardedCategoryManager::setGameObject(QObject *game)
{
    m_gameObject = game;
    m_game = dynamic_cast<Game *>(game);
    emit configChanged();
}

// Keeps two forms of the same curve: m_curve for evaluation and m_curveKeys for the property. Both
// are replaced here before configChanged is emitted, so a reader of the signal sees them agree.
void RewardedCategoryManager::setProbabilityCurve(engine::Curve curve)
{
    m_curve = std::move(curve);
    m_curveKeys.clear();
    for (const engine::Keyframe &k : m_curve.keys()) {
        m_curveKeys.append(QVariantMap{{QStringLiteral("time"), k.time},
                                       {QStringLiteral("value"), k.value},
                                       {QStringLiteral("inTangent"), k.inTangent},
                                       {QStringLiteral("outTangent"), k.outTangent}});
    }
    emit configChanged();
}

QVariantList RewardedCategoryManager::probabilityCurveKeys() const
{
    return m_curveKeys;
}

void RewardedCategoryManager::setProbabilityCurveKeys(const QVariantList &keys)
{
    std::vector<engine::Keyframe> frames;
    for (const QVariant &v : keys) {
        const QVariantMap m = v.toMap();
        engine::Keyframe k;
        // A key left out of the map gives an invalid QVariant, which converts to 0. For example
        // {time: 4, value: 0.5} becomes a keyframe at 4 with value 0.5 and both tangents 0.
        k.time = m.value(QStringLiteral("time")).toDouble();
        k.value = m.value(QStringLiteral("value")).toDouble();
        k.inTangent = m.value(QStringLiteral("inTangent")).toDouble();
        k.outTangent = m.value(QStringLiteral("outTangent")).toDouble();
        frames.push_back(k);
    }
    setProbabilityCurve(engine::Curve(std::move(frames)));
}

void RewardedCategoryManager::setCounter(int n)
{
    if (m_counter != n) {
        m_counter = n;
        emit counterChanged();
    }
}

void RewardedCategoryManager::setState(OfferState s)
{
    if (m_state != s) {
        m_state = s;
        emit offerStateChanged();
    }
}

// Searches the children of categoryContent anew at each call, so the result follows the scene.
// Children without a choose button in their tree are left out, and with no container the list is
// empty.
QList<RVCategoryChooseButton *> RewardedCategoryManager::buttons() const
{
    QList<RVCategoryChooseButton *> out;
    if (!categoryContent) {
        return out;
    }
    for (QQuickItem *child : categoryContent->childItems()) {
        if (auto *b = engine::Component::findInTree<RVCategoryChooseButton>(child)) {
            out.append(b);
        }
    }
    return out;
}

void RewardedCategoryManager::onEnable()
{
    // The game has to be set before the component is enabled, because the listener is registered
    // with the game found here.
    if (!m_game) {
        return;
    }
    // The listener is made once and kept. The contains() check here and the removal in onDisable
    // need the same listener object, so a new one at each enable would be registered again beside
    // the old one. The QPointer turns a call after this object's destruction into nothing.
    if (!m_listener) {
        QPointer<RewardedCategoryManager> self(this);
        m_listener = Game::makeListener([self] {
            if (self) {
                self->CalledNextQuestion();
            }
        });
    }
    // The list is fetched, changed and set back as a whole; changing the local list alone would
    // not be enough to register the listener.
    Game::Listeners listeners = m_game->OnCalledNextQuestion();
    if (!listeners.contains(m_listener)) {
        listeners.append(m_listener);
        m_game->SetOnCalledNextQuestion(listeners);
    }
}

void RewardedCategoryManager::onDisable()
{
    if (!m_game || !m_listener) {
        return;
    }
    Game::Listeners listeners = m_game->OnCalledNextQuestion();
    listeners.removeAll(m_listener);
    m_game->SetOnCalledNextQuestion(listeners);
}

void RewardedCategoryManager::start()
{
    // The current number goes in as the fallback, so the value authored in the scene, or the
    // default of 3, is what a missing remote setting leaves in place.
    setCardsToAdd(RemoteConfig::getInt(*device(), RemoteConfigKeys::RV_REWARD_CARD_NUMBER, m_cardsToAdd));
}

void RewardedCategoryManager::CalledNextQuestion()
{
    // The request that an open offer or a running video holds back is not
    // a new request: it is dealt when the offer ends.
    if (!m_game || m_state != Dealing || !isDealingDevice()) {
        return;
    }
    // Counted before the curve is read, so the first request after an offer is evaluated at 1, not
    // 0. The returns below leave the counter as it is, and the next request is evaluated one step
    // further along the curve.
    setCounter(m_counter + 1);
    const double p = m_curve.evaluate(static_cast<double>(m_counter));
    const float r = device()->random().value();
    // The offer goes ahead when the draw is not above the curve's value. With p = 0.3, a draw of
    // 0.5 deals the card as usual and a draw of 0.2 goes on to the checks below.
    if (p < r) {
        return;
    }
    GameAds *ads = GameAds::self(device());
    if (!ads || !ads->CanShowRV()) {
        return;
    }
    if (!categoriesDialog || !categoriesDialog->item()) {
        // Holding the card back with no panel to answer would stop the game.
        device()->log().error(QStringLiteral("RewardedCategoryManager: no offer panel; the card is dealt"));
        return;
    }
    // The wait is set only after the checks above have passed, since from here on the next card
    // depends on the offer ending. The counter restarts only for an offer that really opened.
    m_game->SetWaitForAd(true);
    ShowSelectCategoryScreen();
    setCounter(0);
}

void RewardedCategoryManager::ShowSelectCategoryScreen()
{
    const GameData *g = options().currentGame();
    // The rows are built once, while the container is still empty, and later offers show the same
    // ones. An item placed in categoryContent beforehand would therefore keep the buttons from
    // being made.
    if (categoryContent && categoryButton && g && categoryContent->childItems().isEmpty()) {
        const bool multiplayer = isMultiplayer();
        for (const CategoryData &category : g->categories) {
            if (category.isAICategory) {
                continue;
            }
            auto *row = qobject_cast<QQuickItem *>(device()->create(categoryButton, categoryContent));
            auto *button = row ? engine::Component::findInTree<RVCategoryChooseButton>(row) : nullptr;
            if (!button) {
                device()->log().error(QStringLiteral("RewardedCategoryManager: the category button template has no "
                                                     "RVCategoryChooseButton"));
                continue;
            }
            // The callbacks are handed to the button and may run long after this method. They hold
            // guarded pointers to the manager and the info card, and their own copy of the
            // category, so none of them relies on the loop variable.
            QPointer<RewardedCategoryManager> self(this);
            QPointer<CategoryInfo> info(infoCard);
            button->Setup(
                category, multiplayer,
                [self, category] {
                    if (self) {
                        self->OnCategoryPicked(category);
                    }
                },
                [info, category] {
                    if (info) {
                        info->ShowInfo(category);
                    }
                });
            button->offer = this;
            if (!button->is18PlusDialog) {
                button->is18PlusDialog = plus18Dialog;
            }
        }
    }
    QString text = TextMeshProID::convertLineBreaks(
        LanguagesMng::of(*device()).GetText(QStringLiteral("RV_SELECT_CATEGORY")), true);
    // The number is filled in at each opening, so a changed cardsToAdd shows in the next offer:
    // with 3 cards, "{0}" becomes "3".
    text.replace(QStringLiteral("{0}"), QString::number(m_cardsToAdd));
    if (m_offerText != text) {
        m_offerText = text;
        emit offerTextChanged();
    }
    setState(OfferOpen);
    setPanelLocked(true);
    // A timer left from an earlier opening is stopped first; otherwise it could unlock this panel
    // before its own delay has passed. With the default of 0.5, presses count from half a second
    // after opening.
    scheduler().stopTimer(m_unlock);
    m_unlock = after(interactionDelay, [this] { setPanelLocked(false); });
    if (categoriesDialog) {
        if (QQuickItem *panel = categoriesDialog->item()) {
            panel->setVisible(true);
        }
        categoriesDialog->Show();
    } else {
        device()->log().error(QStringLiteral("RewardedCategoryManager: no offer panel"));
    }
}

void RewardedCategoryManager::setPanelLocked(bool locked)
{
    if (m_panelLocked != locked) {
        m_panelLocked = locked;
        emit panelLockedChanged();
    }
}

void RewardedCategoryManager::hidePanel()
{
    if (categoriesDialog) {
        categoriesDialog->Hide(false);
    }
}

// Needs an open and unlocked panel. ShowAd moves the state on, so a second tap on the same or
// another category finds a state other than OfferOpen and is dropped.
void RewardedCategoryManager::OnCategoryPicked(const CategoryData &category)
{
    if (m_state != OfferOpen || m_panelLocked) {
        return;
    }
    hidePanel();
    ShowAd(category);
    AnalyticsParams::SendRVCategorySelectedAnalytics(*device(), category.categoryName, gameName(),
                                                     m_game ? m_game->GetMatchTime() : 0.0f, playerCount(),
                                                     isMultiplayer());
}

void RewardedCategoryManager::ShowAd(const CategoryData &category)
{
    // Stored because the reward arrives later through a callback that carries no category;
    // RVAdShowComplete reads it from here.
    m_selectedCategory = category;
    // Set before the video is asked for, because both endings accept a call only while Watching.
    // If it were set afterwards, a callback run during the call, or the refusal handled below,
    // would be ignored and the game would stay waiting.
    setState(Watching);
    if (isMultiplayer()) {
        if (GameManager *hub = GameManager::self(device()); hub && hub->IsMasterClient()) {
            hub->ShowRVAdOnClients();
        }
    }
    GameAds *ads = GameAds::self(device());
    QPointer<RewardedCategoryManager> self(this);
    const bool shown = ads && ads->ShowRewardedVideo(
                                  [self] {
                                      if (self) {
                                          self->RVAdShowComplete();
                                      }
                                  },
                                  [self] {
                                      if (self) {
                                          self->ResumeDealing(QStringLiteral("the video ended without its reward"));
                                      }
                                  });
    // Covers a missing GameAds as well as a refused show. Should the failure callback have run
    // already, the state is Dealing again and this call does nothing, so only one card is called
    // for.
    if (!shown) {
        ResumeDealing(QStringLiteral("no video was ready when the category was picked"));
    }
}

void RewardedCategoryManager::RVAdShowComplete()
{
    // A reward that arrives after the offer has ended (a second report of
    // the same video) changes nothing.
    if (m_state != Watching || !m_game) {
        return;
    }
    setState(Dealing);
    // The bonus cards go in before the next card is called, so that call can already reach them.
    // With the state back at Dealing, a report of that call to CalledNextQuestion is again treated
    // as an ordinary request.
    m_game->InsertQuestionsFromCategory(m_selectedCategory, m_cardsToAdd);
    m_game->SetWaitForAd(false);
    m_game->CallNextQuestion();
}

// The reason only goes to the log. Unlike RVAdShowComplete this inserts no cards, so the game
// continues with the order it had.
void RewardedCategoryManager::ResumeDealing(const QString &why)
{
    if (m_state != Watching || !m_game) {
        return;
    }
    device()->log().info(QStringLiteral("Bonus cards: ") + why + QStringLiteral("; dealing goes on"));
    setState(Dealing);
    m_game->SetWaitForAd(false);
    m_game->CallNextQuestion();
}

// Follows the same lock as a pick, so the tap that asked for a card cannot decline the offer
// either. The answer is logged after dealing has resumed, with accepted as false.
void RewardedCategoryManager::DeclinedRV()
{
    if (m_state != OfferOpen || m_panelLocked || !m_game) {
        return;
    }
    hidePanel();
    setState(Dealing);
    m_game->SetWaitForAd(false);
    m_game->CallNextQuestion();
    AnalyticsParams::SendRVAskAnalytics(*device(), QStringLiteral("cards"), false, gameName(), m_game->GetMatchTime(),
                                        playerCount(), isMultiplayer());
}
