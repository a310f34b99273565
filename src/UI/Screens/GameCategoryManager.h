#pragma once

#include "UI/CategoryChooseButton.h"
#include "UI/Dialog/DialogUI_SC.h"
#include "engine/core/Component.h"

#include <QList>
#include <QPointer>
#include <QQmlComponent>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

class CategoryChooseButton;
class CategoryInfo;

// The category screen: the list of the chosen game's categories, the play
// control, the info card, the 18+ confirmation and the AI category panel.
// The host (or the single device) picks; in a room the guests mirror it.
class GameCategoryManager : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQmlComponent *categotyUiPrefab MEMBER categotyUiPrefab NOTIFY configChanged)
    Q_PROPERTY(QQuickItem *categoryContent MEMBER categoryContent NOTIFY configChanged)
    Q_PROPERTY(QQuickItem *playButton MEMBER playButton NOTIFY configChanged)
    Q_PROPERTY(CategoryInfo *infoCard MEMBER infoCard NOTIFY configChanged)
    Q_PROPERTY(QQuickItem *waitForMasterText MEMBER waitForMasterText NOTIFY configChanged)
    Q_PROPERTY(QQuickItem *aiCategoryScreen MEMBER aiCategoryScreen NOTIFY configChanged)
    Q_PROPERTY(QQuickItem *chooseCategoryScreen MEMBER chooseCategoryScreen NOTIFY configChanged)
    Q_PROPERTY(QQuickItem *scroller MEMBER scroller NOTIFY configChanged)
    Q_PROPERTY(DialogRecord *plus18Dialog MEMBER plus18Dialog NOTIFY configChanged)
    Q_PROPERTY(QQuickItem *graphicRaycaster MEMBER graphicRaycaster NOTIFY configChanged)
    Q_PROPERTY(bool isWebGuest READ isWebGuest NOTIFY isWebGuestChanged)
    Q_PROPERTY(bool playInteractable READ playInteractable NOTIFY playInteractableChanged)
    // How many categories are picked, as the play control last showed it.
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectedCountChanged)
    Q_PROPERTY(int buttonCount READ buttonCount NOTIFY buttonsChanged)
    // The height of one category row (canvas units). The list's scroll range,
    // and so the scroll position the host shares with a web guest, is made of
    // it: the rows and the list take it from here.
    Q_PROPERTY(int rowHeight READ rowHeight CONSTANT)
    Q_PROPERTY(CategoryChooseButton *aiCategoryButton READ aiCategoryButton NOTIFY aiScreenChanged)
    Q_PROPERTY(bool aiScreenOpen READ aiScreenOpen NOTIFY aiScreenChanged)

public:
    explicit GameCategoryManager(QObject *parent = nullptr);

    QQmlComponent *categotyUiPrefab = nullptr;
    QQuickItem *categoryContent = nullptr;
    QQuickItem *playButton = nullptr;
    CategoryInfo *infoCard = nullptr;
    QQuickItem *waitForMasterText = nullptr;
    QQuickItem *aiCategoryScreen = nullptr;
    QQuickItem *chooseCategoryScreen = nullptr;
    // A Flickable: its normalised vertical position runs from 0 (top) to 1.
    QQuickItem *scroller = nullptr;
    // The 18+ confirmation: its first button confirms, its second declines.
    QPointer<DialogRecord> plus18Dialog;
    QQuickItem *graphicRaycaster = nullptr;

    Q_INVOKABLE void CreateUI();
    Q_INVOKABLE void CheckPlayButtonInteractivity();
    Q_INVOKABLE void CallPlay();
    Q_INVOKABLE bool Has18PlusCategory() const;
    Q_INVOKABLE void OpenAICategoryDialog(CategoryChooseButton *button = nullptr);
    Q_INVOKABLE void CloseAICreationScreen();

    // Remote-call handlers of the screen (the room layer delivers them).
    Q_INVOKABLE void SetCurrentGame(const QString &recordName);
    Q_INVOKABLE void GuestGotoScrollPosition(float position);
    Q_INVOKABLE void ClientActivateCategory(const QString &catName, bool activate);

    // The host (or the single device) drives this screen.
    bool CanDriveScreens() const;
    // Tells the room's other devices about a change of the selection.
    void SendCategoryActivation(const QString &categoryName, bool activate);

    double scrollPosition() const;
    static constexpr int kRowHeight = 272;
    int rowHeight() const { return kRowHeight; }
    void setScrollPosition(double normalised);

    bool isWebGuest() const { return m_isWebGuest; }
    bool playInteractable() const { return m_playInteractable; }
    int selectedCount() const { return m_selectedCount; }
    int buttonCount() const { return static_cast<int>(m_buttons.size()); }
    Q_INVOKABLE CategoryChooseButton *button(int index) const;
    Q_INVOKABLE CategoryChooseButton *buttonFor(const QString &categoryName) const;
    CategoryChooseButton *aiCategoryButton() const { return m_aiButton; }
    bool aiScreenOpen() const { return m_aiScreenOpen; }

    // Room hook: sends a remote call of this screen. Unset when not in a room.
    enum class Target { Others, Master, WebGuests };
    std::function<void(Target, const QString &method, const QVariantList &args)> sendRemote;

signals:
    void configChanged();
    void isWebGuestChanged();
    void playInteractableChanged();
    void selectedCountChanged();
    void buttonsChanged();
    void aiScreenChanged();

protected:
    void awake() override;
    void start() override;
    void onDestroy() override;

private:
    // The scroller's content position, resolved once.
    struct ScrollerHandles {
        engine::ItemProperty<qreal> contentY;
        engine::ItemProperty<qreal> contentHeight;
        engine::ItemProperty<qreal> originY;
    };
    const ScrollerHandles &scrollerHandles() const;
    mutable ScrollerHandles m_scroller;
    mutable QPointer<QQuickItem> m_boundScroller;
    void clearButtons();
    // In a room: the screen's network view and the room's sendRemote.
    void joinRoomView();

    QList<QPointer<CategoryChooseButton>> m_buttons;
    QPointer<CategoryChooseButton> m_aiButton;
    bool m_isWebGuest = false;
    bool m_playInteractable = false;
    int m_selectedCount = 0;
    bool m_aiScreenOpen = false;
};
