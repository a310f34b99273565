#pragma once

#include "Data/CategoryData.h"
#include "Data/Game.h"
#include "UI/CategoryInfo.h"
#include "UI/Dialog/Dialog.h"
#include "UI/Dialog/DialogUI_SC.h"
#include "engine/core/Component.h"
#include "engine/core/Curve.h"

#include <QPointer>
#include <QQmlComponent>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class GameOptionsData;
class RVCategoryChooseButton;

// The bonus-card offer of a game scene, on the dealing device (the single
// device, or the host of a room). At every request for the next card it
// counts the requests since the last offer and, with the probability the
// authored curve gives for that count and only when a rewarded video may be
// shown, holds the card back and opens the offer panel: the player picks a
// category and watches a video, and cardsToAdd cards of that category are
// dealt next.
//
// Every way out of an offer deals again: declining, a video watched to its
// end (the bonus cards first), a video closed early, a video that fails to
// show, and a pick made when no video is ready any more.
class RewardedCategoryManager : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Dialog *categoriesDialog MEMBER categoriesDialog NOTIFY configChanged)
    Q_PROPERTY(QObject *gameOptions MEMBER gameOptions NOTIFY configChanged)
    Q_PROPERTY(int cardsToAdd READ cardsToAdd WRITE setCardsToAdd NOTIFY cardsToAddChanged)
    Q_PROPERTY(QObject *game READ gameObject WRITE setGameObject NOTIFY configChanged)
    // Keys of the curve: {time, value, inTangent, outTangent} (tangents 0
    // when left out).
    Q_PROPERTY(
        QVariantList probabilityCurve READ probabilityCurveKeys WRITE setProbabilityCurveKeys NOTIFY configChanged)
    Q_PROPERTY(QQmlComponent *categoryButton MEMBER categoryButton NOTIFY configChanged)
    Q_PROPERTY(QQuickItem *categoryContent MEMBER categoryContent NOTIFY configChanged)
    Q_PROPERTY(CategoryInfo *infoCard MEMBER infoCard NOTIFY configChanged)
    // The 18+ question of the buttons that do not bring their own.
    Q_PROPERTY(DialogRecord *plus18Dialog MEMBER plus18Dialog NOTIFY configChanged)
    Q_PROPERTY(int counter READ counter NOTIFY counterChanged)
    Q_PROPERTY(OfferState offerState READ offerState NOTIFY offerStateChanged)
    Q_PROPERTY(QString offerText READ offerText NOTIFY offerTextChanged)
    // Seconds after the panel opens during which it takes no press, so the
    // tap that asked for a card cannot pick a category.
    Q_PROPERTY(double interactionDelay MEMBER interactionDelay NOTIFY configChanged)
    Q_PROPERTY(bool panelLocked READ panelLocked NOTIFY panelLockedChanged)

public:
    enum OfferState { Dealing, OfferOpen, Watching };
    Q_ENUM(OfferState)

    explicit RewardedCategoryManager(QObject *parent = nullptr);
    ~RewardedCategoryManager() override;

    QPointer<Dialog> categoriesDialog;
    QPointer<QObject> gameOptions;
    QPointer<QQmlComponent> categoryButton;
    QPointer<QQuickItem> categoryContent;
    QPointer<CategoryInfo> infoCard;
    QPointer<DialogRecord> plus18Dialog;
    double interactionDelay = 0.5;

    // The offer decision, run at every request for the next card.
    void CalledNextQuestion();
    Q_INVOKABLE void ShowSelectCategoryScreen();
    void ShowAd(const CategoryData &category);
    // The reward: the bonus cards go in at the current place of the order
    // and the first of them is dealt at once.
    void RVAdShowComplete();
    // The offer panel's decline control.
    Q_INVOKABLE void DeclinedRV();

    int cardsToAdd() const { return m_cardsToAdd; }
    void setCardsToAdd(int n);
    QObject *gameObject() const { return m_gameObject; }
    void setGameObject(QObject *game);
    Game *game() const { return m_game; }
    const engine::Curve &probabilityCurve() const { return m_curve; }
    void setProbabilityCurve(engine::Curve curve);
    QVariantList probabilityCurveKeys() const;
    void setProbabilityCurveKeys(const QVariantList &keys);
    int counter() const { return m_counter; }
    OfferState offerState() const { return m_state; }
    bool panelLocked() const { return m_panelLocked; }
    QString offerText() const { return m_offerText; }
    const CategoryData &selectedCategory() const { return m_selectedCategory; }
    // The offer's buttons, in the order they were made.
    QList<RVCategoryChooseButton *> buttons() const;

signals:
    void configChanged();
    void cardsToAddChanged();
    void counterChanged();
    void offerStateChanged();
    void offerTextChanged();
    void panelLockedChanged();

protected:
    void onEnable() override;
    void onDisable() override;
    void start() override;

private:
    GameOptionsData &options() const;
    bool isMultiplayer() const;
    bool isDealingDevice() const;
    int playerCount() const;
    QString gameName() const;
    void setCounter(int n);
    void setState(OfferState s);
    void hidePanel();
    void setPanelLocked(bool locked);
    void OnCategoryPicked(const CategoryData &category);
    // A video that ends without its reward, or never shows, deals again.
    void ResumeDealing(const QString &why);

    int m_cardsToAdd = 3;
    QPointer<QObject> m_gameObject;
    Game *m_game = nullptr;
    engine::Curve m_curve;
    QVariantList m_curveKeys;
    int m_counter = 0;
    OfferState m_state = Dealing;
    QString m_offerText;
    CategoryData m_selectedCategory;
    Game::Listener m_listener;
    bool m_panelLocked = false;
    engine::TimerHandle m_unlock;
};
