/*
 * Runs the round of a card game, on one device or across a room. A request passes through
 * CallNextQuestion to DealNextCard, which picks a category entry, fetches a card and gives it to
 * SetupNewQuestion for the animation. In a room the host then sends the card out, and other
 * devices enter the same path at UpdateCurrentQuestion. m_animating guards the path: while a card
 * changes, new requests are refused or held. Answers travel by remote call and are counted in
 * m_answersCount until ResetRound clears them for the next card.
 */
#include "Games/SimpleGameBase.h"

#include "Analytics/EndGameAnalytics.h"
#include "ChatGPT/AIQuestionsPool.h"
#include "Data/ColorText.h"
#include "Data/GameOptionsData.h"
#include "FileLoader/GameFileLoader.h"
#include "Games/Card.h"
#include "Managers/SceneIDs.h"
#include "Managers/SceneLoader.h"
#include "UI/Dialog/DialogManager.h"
#include "UI/RoundTimer.h"
#include "UI/SceneCaller.h"
#include "engine/core/Device.h"

#include <QQmlContext>
#include <QQmlEngine>

#include <algorithm>

SimpleGameBase::SimpleGameBase(QObject *parent) : engine::Component(parent) {}

SimpleGameBase::~SimpleGameBase() = default;

GameOptionsData &SimpleGameBase::gameOptions() const
{
    return device()->service<GameOptionsData>();
}

bool SimpleGameBase::singlePlayer() const
{
    // Without a device the options can't be read, so the game counts as single player.
    return !device() || gameOptions().singlePlayer();
}

QObject *SimpleGameBase::cardObject() const
{
    return m_card.data();
}

void SimpleGameBase::setCardObject(QObject *card)
{
    if (m_card) {
        // Cuts the old card's gesture connections, or it could still deal cards after being
        // replaced.
        disconnect(m_card, nullptr, this, nullptr);
    }
    m_card = qobject_cast<Card *>(card);
    if (m_card) {
        // On one device every gesture on the card deals the next one; one
        // made while the card changes is kept for when the change ends.
        for (auto signal : {&Card::spClick, &Card::spSwipedLeft, &Card::spSwipedRight}) {
            connect(m_card, signal, this, &SimpleGameBase::OnCardGesture);
        }
    }
    emit authoredChanged();
}

float SimpleGameBase::GetMatchTime() const
{
    return device() ? static_cast<float>(device()->time()) - m_matchStartTime : 0.0f;
}

void SimpleGameBase::showFor(QQuickItem *item, bool shown)
{
    if (item) {
        item->setVisible(shown);
    }
}

void SimpleGameBase::OnCardGesture()
{
    if (m_animating) {
        // This is a flag, not a counter: several gestures during one change lead to a single deal
        // afterwards.
        m_heldGesture = true;
        return;
    }
    CallNextQuestion();
}

void SimpleGameBase::setAnimating(bool a)
{
    if (!a && m_heldGesture && device()) {
        // The change ends inside the card's animation; the kept request
        // deals between frames, once the card has come to rest.
        m_heldGesture = false;
        // The object may be gone by the time the posted call runs; the guarded pointer turns that
        // case into a no-op.
        QPointer<SimpleGameBase> self(this);
        device()->post([self] {
            if (self) {
                self->CallNextQuestion();
            }
        });
    }
    if (m_animating != a) {
        m_animating = a;
        emit animatingChanged();
    }
}

void SimpleGameBase::LoadFiles()
{
    auto &loader = device()->service<GameFileLoader>();
    loader.ClearFilesData();
    const GameData *game = gameOptions().currentGame();
    if (!game) {
        device()->log().error(QStringLiteral("Game scene started without a current game"));
        // An empty list makes a later DealNextCard stop with a warning instead of dealing entries
        // left from before.
        m_cardsCategories.clear();
        return;
    }
    m_cardsCategories = loader.LoadCardCategories(*game, gameOptions().selectedCategories());
    emit dealt();
}

void SimpleGameBase::awake()
{
    if (m_questionTextAnswer) {
        m_questionTextAnswerText.bind(m_questionTextAnswer, "text", log(), QStringLiteral("SimpleGameBase"));
    }
    joinRoomView();
}

void SimpleGameBase::start()
{
    const bool single = singlePlayer();
    // Before the first deal, whose summary counts the game's time from here.
    m_matchStartTime = static_cast<float>(device()->time());
    if (isDealingDevice()) {
        // The pool has to exist before the first deal, because TakeAiQuestion drops the AI entries
        // when it finds none.
        if (!gameOptions().aiCategoryName().isEmpty()) {
            m_aiPool = aiPoolFactory ? aiPoolFactory(*this) : AIQuestionsPool::forGame(*device());
        }
        LoadFiles();
        // A room gets its first card right away; on one device the first deal waits for a separate
        // CallNextQuestion.
        if (!single) {
            CallNextQuestion();
        }
    } else if (m_room) {
        // A device that doesn't deal asks the master for the card on show; the reply arrives as
        // UpdateCurrentQuestion with the host's round time.
        const RoomPlayer me = m_room->localPlayer();
        m_room->rpc(QStringLiteral("RequestCurrentQuestion"), RoomLink::Target::MasterClient,
                    {QVariant::fromValue(me.actor)});
        if (isGuest(me)) {
            if (m_graphicRaycaster) {
                m_graphicRaycaster->setEnabled(false);
            }
            m_isWebGuest = true;
        }
    }
    if (!single && m_room) {
        const RoomPlayer me = m_room->localPlayer();
        // The player list is built from both sides: this device adds itself, asks the others to
        // report themselves, and announces itself so that they add it too.
        AddPlayer(me, 0);
        m_room->rpc(QStringLiteral("RequestAllPlayers"), RoomLink::Target::Others, {QVariant::fromValue(me.actor)});
        m_room->rpc(QStringLiteral("PlayerJoined"), RoomLink::Target::Others, {QVariant::fromValue(me.actor)});
    }
    showFor(m_onlineAnswersButtons, !single);
    for (QObject *o : m_roundTimers) {
        if (auto *t = qobject_cast<RoundTimer *>(o)) {
            showFor(t->item(), !single);
            t->setMaxRoundTime(m_maxRoundTime);
        }
    }
    refreshHostRole();
    setWantsUpdate(!single);
    m_started = true;
    if (m_pendingCard) {
        // The waiting card is taken out and the slot emptied in one step. It is applied last, when
        // the timers have their maximum and the player has been added.
        const auto [json, time] = *std::exchange(m_pendingCard, std::nullopt);
        UpdateCurrentQuestion(json, time);
    }
}

void SimpleGameBase::CallNextQuestion()
{
    if (m_animating) {
        return;
    }
    NotifyNextQuestion();
    // Read after the listeners have run, so a wait that one of them sets already holds back this
    // deal. The request is not stored here.
    if (m_waitForAd) {
        return;
    }
    DealNextCard();
}

void SimpleGameBase::NotifyNextQuestion()
{
    // Listeners may change the list (a listener removing itself), so walk a
    // copy.
    const Listeners listeners = m_onCalledNextQuestion;
    for (const Listener &l : listeners) {
        if (l && *l) {
            (*l)();
        }
    }
}

void SimpleGameBase::DealNextCard()
{
    // When the list is used up it is shuffled and dealt again: with three entries, positions 0, 1
    // and 2 are dealt, then index 3 triggers a new order starting at 0. An empty list passes
    // through here unharmed and is caught below.
    if (m_questionIndex >= m_cardsCategories.size()) {
        std::shuffle(m_cardsCategories.begin(), m_cardsCategories.end(), device()->random().generator());
        m_questionIndex = 0;
    }
    if (m_cardsCategories.isEmpty()) {
        device()->log().warning(QStringLiteral("No category to deal from"));
        return;
    }
    GameOptionsData &options = gameOptions();
    const GameData *game = options.currentGame();
    if (!game) {
        return;
    }
    const CategoryData *ai = options.selectedAICategory();
    const QString &entry = m_cardsCategories.at(m_questionIndex);
    // An entry is just a category name. The one that matches the selected AI category draws on the
    // question pool, the others on the loaded files.
    if (!ai || entry != ai->categoryName) {
        m_currentQuestion = device()->service<GameFileLoader>().GetRandomCard(*game, entry);
    } else if (!TakeAiQuestion(*ai)) {
        // Leaving before the index moves on keeps the AI entry next in line, so the deal made once
        // the pool is filled takes this same entry.
        return;
    }

    SetupNewQuestion();
    if (isHost()) {
        // The others start their round from the time sent along, so it must be zero before the
        // call is built.
        m_roundTime = 0.0f;
        m_room->rpc(QStringLiteral("UpdateCurrentQuestion"), RoomLink::Target::Others,
                    {QString::fromUtf8(m_currentQuestion.toJson()), m_roundTime});
    }
    // From here the index names the entry after the card on show, which is the one PrepareNextCard
    // looks at and InsertQuestionsFromCategory inserts before.
    ++m_questionIndex;
    ++m_viewedCards;
    const int players = singlePlayer() ? 1 : (m_room ? m_room->numberOfActualPlayers() : 1);
    EndGameAnalytics::RecordEndGameData(*device(), game->gameName, !singlePlayer(), players, GetMatchTime(),
                                        options.GetSelectedCategoriesJSON(), static_cast<int>(m_cardsCategories.size()),
                                        m_viewedCards);
    emit dealt();
}

bool SimpleGameBase::TakeAiQuestion(const CategoryData &ai)
{
    SimpleCardInGameData q;
    q.text = m_aiPool ? m_aiPool->GetQuestion() : QString();
    q.categoryName = ai.categoryName;
    q.category = ai.nameTextId;
    q.categoryColor = colorToText(ai.color);
    q.isAIQuestion = true;
    m_currentQuestion = q;
    if (!q.text.isEmpty()) {
        return true;
    }
    if (!m_aiPool) {
        // Nothing will ever fill it: leave the AI entries out rather than wait
        // for good, and deal from the others for the same request (its
        // listeners have run once already).
        device()->log().warning(QStringLiteral("AI category without a question pool; dropping it"));
        // The deal below calls back into this path, but with the AI entries gone it can't end up
        // here again.
        RemoveAllAIQuestions();
        DealNextCard();
        return false;
    }
    QPointer<SimpleGameBase> self(this);
    // The pool is empty for now. The request is finished in this callback through DealNextCard and
    // not CallNextQuestion, so the listeners don't run twice for one card.
    m_aiPool->addOnGeneratedPool([self](bool success) {
        if (!self || !self->m_aiPool) {
            return;
        }
        // Unregisters first, so a failed or repeated attempt doesn't leave this callback behind to
        // deal an extra card.
        self->m_aiPool->clearOnGeneratedPool();
        if (success) {
            // The card the request asked for, now that there is one.
            if (!self->m_animating) {
                self->DealNextCard();
            }
        } else if (self->onAiFailure) {
            // The argument tells whether another category is selected besides the AI one, which
            // decides between carrying on and leaving the game.
            self->onAiFailure(self->gameOptions().selectedCategories().size() > 1);
        } else {
            self->ShowAIFailure(self->gameOptions().selectedCategories().size() > 1);
        }
    });
    return false;
}

void SimpleGameBase::SetupNewQuestion()
{
    // Blocks further deals until the intro's callback releases it; each path below has to end in
    // setAnimating(false).
    setAnimating(true);
    if (!m_card) {
        device()->log().error(QStringLiteral("Game scene has no question card"));
        // With no card there is no animation to end the change, so the block is lifted here or the
        // game would refuse every later request.
        setAnimating(false);
    } else if (m_currentCard == 0) {
        // m_currentCard is 0 until the first intro ends, so there is no earlier card to fly out.
        m_card->Setup(m_currentQuestion);
        QPointer<SimpleGameBase> self(this);
        m_card->AnimateIntro([self] {
            if (self) {
                self->m_currentCard = 1;
                // The next face is prepared before the block is lifted, as lifting it may post a
                // held gesture that deals that very card.
                self->PrepareNextCard();
                self->setAnimating(false);
            }
        });
    } else {
        QPointer<SimpleGameBase> self(this);
        auto showNext = [self] {
            if (!self || !self->m_card) {
                return;
            }
            // The question is read when the old card is out, not when the change began. If another
            // card arrived from the host meanwhile, the newer one is shown.
            self->m_card->Setup(self->m_currentQuestion);
            self->m_card->AnimateIntro([self] {
                if (self) {
                    self->PrepareNextCard();
                    self->setAnimating(false);
                }
            });
        };
        // The card is already away when the player has answered, since AnswerButton flies it out;
        // a second flight out would have nothing to show.
        if (m_card->isOut()) {
            showNext();
        } else {
            // The card on show flies out first: a face not prepared at rest
            // (after a reshuffle, an AI card, a card from the host) is drawn
            // meanwhile, so it too turns up already drawn.
            if (m_prepareNextCard) {
                m_card->Prepare(m_currentQuestion);
            }
            m_card->AnimateOut(showNext);
        }
    }
    m_questionTextAnswerText.set(m_currentQuestion.text);
    if (!singlePlayer()) {
        // A new card ends the round in a room: the answers slide away and the virtual ResetRound
        // lets the derived game clear its rows.
        AnimateAnswerScreen(false);
        ResetRound();
    }
}

void SimpleGameBase::PrepareNextCard()
{
    // Only the dealing device has the category order; the others learn of a card when the host
    // sends it.
    if (!m_prepareNextCard || !m_card || !device() || !isDealingDevice()) {
        return;
    }
    // The order is reshuffled before the next deal: its entry is not known.
    if (m_questionIndex >= m_cardsCategories.size()) {
        return;
    }
    const CategoryData *ai = gameOptions().selectedAICategory();
    const QString &entry = m_cardsCategories.at(m_questionIndex);
    // An AI question is taken from the pool at the deal itself, so there is no face to draw ahead.
    if (ai && entry == ai->categoryName) {
        return;
    }
    if (const auto next = device()->service<GameFileLoader>().PeekRandomCard(entry)) {
        m_card->Prepare(*next);
    }
}

void SimpleGameBase::InsertQuestionsFromCategory(const CategoryData &category, int quantity)
{
    const GameData *game = gameOptions().currentGame();
    if (!game) {
        return;
    }
    // The returned list is not needed, because the entries are inserted by hand below.
    device()->service<GameFileLoader>().LoadCardCategories(*game, category);
    const qsizetype at = std::clamp<qsizetype>(m_questionIndex, 0, m_cardsCategories.size());
    for (int i = 0; i < quantity; ++i) {
        // Inserting at the current index puts the new entries next in line. With A, B, C, index 1
        // and two of X the list becomes A, X, X, B, C, and the next two deals are X.
        m_cardsCategories.insert(at, category.categoryName);
    }
    // The next entry may have changed.
    if (!m_animating && m_currentCard != 0) {
        PrepareNextCard();
    }
    emit dealt();
}

void SimpleGameBase::RemoveAllAIQuestions()
{
    const CategoryData *ai = gameOptions().selectedAICategory();
    if (ai) {
        m_cardsCategories.removeAll(ai->categoryName);
        if (!m_animating && m_currentCard != 0) {
            PrepareNextCard();
        }
        emit dealt();
    }
}

void SimpleGameBase::UpdateRoundTimers()
{
    for (QObject *o : m_roundTimers) {
        if (auto *t = qobject_cast<RoundTimer *>(o)) {
            t->setThisRoundTime(m_roundTime);
            t->UpdatedTime();
        }
    }
    emit roundTimeChanged();
}

void SimpleGameBase::ResetRound()
{
    m_answersCount = 0;
    // Clearing the actors is what allows AnswerButton to accept this player again in the new
    // round.
    m_answeredActors.clear();
    m_roundTime = 0.0f;
    ClearStreamersList();
    UpdateRoundTimers();
}

void SimpleGameBase::update()
{
    if (singlePlayer()) {
        return;
    }
    m_roundTime += static_cast<float>(device()->deltaTime());
    UpdateRoundTimers();
    if (m_answersCount >= m_players.size()) {
        // Once there are as many answers as entries in m_players, the clock jumps to its maximum
        // instead of running on. With a 30 second round and the last answer at second 12, the
        // timers go straight to 30.
        m_roundTime = m_maxRoundTime;
        UpdateRoundTimers();
    }
}

void SimpleGameBase::AnswerButton(int ans)
{
    if (m_animating || !m_room) {
        return;
    }
    const RoomPlayer me = m_room->localPlayer();
    if (m_answeredActors.contains(me.actor)) {
        return; // one answer per player and round
    }
    // Marked before anything is sent, so a second press in the same round stops at the check
    // above.
    m_answeredActors.insert(me.actor);
    if (m_card) {
        m_card->AnimateOut();
    }
    m_room->rpc(QStringLiteral("UpdatePlayerAnswer"), RoomLink::Target::Others,
                {QVariant::fromValue(me.actor), ans, m_myScore, false});
    // The remote call skips this device, so the answer is applied here by hand. The last argument
    // is true only on this local path, which lets a derived game open the answer screen for the
    // one who answered.
    UpdatePlayerAnswer(me, ans, m_myScore, true);
}

void SimpleGameBase::AnimateAnswerScreen(bool intro)
{
    if (!m_answerScreen || !m_answerScreenTransform || !device()) {
        return;
    }
    // Three screens below its place (the item's y grows downwards): it
    // rises into view and sinks away.
    const double away = 3.0 * device()->platform().screenSize().height();
    // A slide still running (the last card's slide out, when the player
    // answers at once) would end on its own target and hide the screen
    // just shown: the new slide replaces it.
    m_answerSlide.kill();
    m_answerFade.kill();
    if (intro) {
        m_answerScreen->setVisible(true);
        if (m_answerPanel) {
            m_answerPanel->setOpacity(0.0);
        }
        // Start values are set outright in both branches, since a slide that was just killed may
        // have stopped halfway.
        m_answerScreenTransform->setY(away);
        m_answerSlide = tweenY(m_answerScreenTransform, 0.0, m_answerScreenAnimationTime);
        if (m_answerPanel) {
            m_answerFade = tweenOpacity(m_answerPanel, 0.9, m_answerScreenAnimationTime);
        }
    } else {
        if (m_answerPanel) {
            m_answerPanel->setOpacity(0.9);
        }
        m_answerScreenTransform->setY(0.0);
        QPointer<QQuickItem> screen(m_answerScreen);
        // The screen stays visible until it has sunk away; hiding it sooner would cut the slide
        // short. The guarded pointer covers a screen destroyed meanwhile.
        m_answerSlide = tweenY(m_answerScreenTransform, away, m_answerScreenAnimationTime).onComplete([screen] {
            if (screen) {
                screen->setVisible(false);
            }
        });
        if (m_answerPanel) {
            m_answerFade = tweenOpacity(m_answerPanel, 0.0, m_answerScreenAnimationTime);
        }
    }
}

void SimpleGameBase::RequestCurrentQuestion(const RoomPlayer &requester)
{
    if (m_room) {
        // Only the asker gets the reply, so the rounds of the other players aren't disturbed. The
        // running round time goes with it.
        m_room->rpc(QStringLiteral("UpdateCurrentQuestion"), RoomLink::Target::Player,
                    {QString::fromUtf8(m_currentQuestion.toJson()), m_roundTime}, &requester);
    }
}

void SimpleGameBase::UpdateCurrentQuestion(const QString &questionJSON, float masterTimer)
{
    QString error;
    const auto card = SimpleCardInGameData::fromJson(questionJSON.toUtf8(), &error);
    // An unreadable card changes nothing: the current card, round and time stay as they are.
    if (!card) {
        device()->log().warning(QStringLiteral("Unreadable card from the host: ") + error);
        return;
    }
    // The card on show again (a guest's own request crossing the host's
    // deal): keep the round and its answers, take only the host's time.
    const bool same = !m_currentQuestion.text.isEmpty() && *card == m_currentQuestion;
    if (!same) {
        m_currentQuestion = *card;
        SetupNewQuestion();
    }
    // After the new round's reset: a guest arriving mid-round goes on from
    // the host's time.
    m_roundTime = masterTimer;
    UpdateRoundTimers();
    emit dealt();
}

void SimpleGameBase::RequestAllPlayers(const RoomPlayer &requester)
{
    if (m_room) {
        // Each device reports only its own actor and score, and the newcomer puts its list
        // together from these replies.
        m_room->rpc(QStringLiteral("AddPlayer"), RoomLink::Target::Player,
                    {QVariant::fromValue(m_room->localPlayer().actor), m_myScore}, &requester);
    }
}

void SimpleGameBase::PlayerJoined(const RoomPlayer &player)
{
    AddPlayer(player, 0);
}

SimplePlayer *SimpleGameBase::AddPlayer(const RoomPlayer &, int)
{
    // The base keeps no entries of its own; a game with answer rows overrides this and may still
    // return null, so callers have to check.
    return nullptr;
}

void SimpleGameBase::UpdatePlayerAnswer(const RoomPlayer &, int, int, bool)
{
    ++m_answersCount;
}

void SimpleGameBase::RemovePlayer(const RoomPlayer &) {}

SimplePlayer *SimpleGameBase::FindSimplePlayer(const RoomPlayer &player)
{
    for (SimplePlayer &p : m_players) {
        // Players are matched by actor number. The audience entry is skipped, as it stands for no
        // single player.
        if (!p.streamPlayer && p.player && p.player->actor == player.actor) {
            return &p;
        }
    }
    return nullptr;
}

SimplePlayer *SimpleGameBase::FindSimplePlayer(int id)
{
    for (SimplePlayer &p : m_players) {
        if (p.player && p.player->actor == id) {
            return &p;
        }
    }
    return nullptr;
}

void SimpleGameBase::ShowAIFailure(bool othersLeft)
{
    engine::Device *dev = device();
    DialogManager *dialogs = dev ? DialogManager::instance(dev) : nullptr;
    DialogRecord *record = othersLeft ? m_gptErrorRemove.data() : m_gptErrorExit.data();
    if (!dialogs || !record) {
        dev->log().error(QStringLiteral("AI questions failed and no dialog can say so"));
        return;
    }
    QPointer<SimpleGameBase> self(this);
    if (othersLeft) {
        dialogs->ShowDialog(record->record(), [self]() {
            if (self) {
                // The AI entries must go before the next request, or it could land on one again
                // and bring the same failure back.
                self->RemoveAllAIQuestions();
                self->CallNextQuestion();
            }
        });
        return;
    }
    // Worked out now and captured by value, so the dialog's callback doesn't need this object when
    // it runs.
    const bool single = singlePlayer();
    dialogs->ShowDialog(record->record(), [dev, single]() {
        const Scene to = single ? Scene::CategorySelection : Scene::Home;
        SceneCaller::ChangeScene(*dev, SceneIDs::GetSceneIndex(to, &dev->log()), single);
    });
}

void SimpleGameBase::LeaveGame()
{
    if (!device()) {
        return;
    }
    engine::Device *dev = device();
    const int home = SceneIDs::GetSceneIndex(Scene::Home, &dev->log());
    // The scene change replaces this object, so it runs between frames.
    SceneLoader::LoadSceneNextFrame(*dev, home);
    // A game on one device has no room to leave, and in a room the step is skipped when no handler
    // is set.
    if (!singlePlayer() && leaveRoom) {
        leaveRoom();
    }
}
