/*
 * Declares two list models for QML and the component that fills them, plus a separate label for
 * the room's name. FriendArea owns both models and exposes them as constant properties, so QML
 * follows their contents through model signals and the rest through notify signals grouped by what
 * changes together. A slot and its banner are tied by id: the slot stores the id of the banner
 * that occupies it.
 */
#pragma once

#include "Games/RoomLink.h"
#include "engine/core/Component.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <memory>

// One row of the players window: nickname, host badge, local player.
class FriendRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    // Starts above Qt::UserRole to stay clear of Qt's own roles. A new role needs an entry in both
    // roleNames and data.
    enum Role { NameRole = Qt::UserRole + 1, IsHostRole, IsLocalRole, ActorRole };
    // The actor is the key for lookups. Name and isLocal stay as they were when the row was
    // appended; isHost can change later, through setHost.
    struct Row {
        int actor = 0;
        QString name;
        bool isHost = false;
        bool isLocal = false;
    };
    using QAbstractListModel::QAbstractListModel;
    // A flat list has no children, so a valid parent reports zero rows.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_rows.size(); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Row> &rows() const { return m_rows; }
    // Does not check for duplicates; the caller asks contains first.
    void append(const Row &row);
    bool removeActor(int actor);
    bool contains(int actor) const;
    void setHost(int hostActor);

private:
    QList<Row> m_rows;
};

// The arrival banners on show, one per slot (0 to 4).
class PlayerJoinModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role { TextRole = Qt::UserRole + 1, SlotRole, PositionYRole, OffsetXRole };
    // The id identifies a banner while its row number may shift. Slot and positionY are set once,
    // and offsetX is the part that is animated.
    struct Banner {
        int id = 0;
        int slot = 0;
        QString text;
        float positionY = 0.0f;
        float offsetX = 0.0f;
    };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_banners.size(); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Banner> &banners() const { return m_banners; }
    void add(const Banner &b);
    void remove(int id);
    // Does nothing when no banner has the id.
    void setOffsetX(int id, float x);
    // Null when no banner has the id. The pointer leads into the list, so use it at once and do
    // not keep it past an add or remove.
    const Banner *find(int id) const;

private:
    QList<Banner> m_banners;
};

// The players window of a room: a pull-down list of the room's players
// (host and local player marked, web guests never shown or counted), the
// count, and a banner "<nickname> chegou!" for each arrival while the window
// is closed, five at a time. On a single device it removes itself.
class FriendArea : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(FriendRowsModel *players READ players CONSTANT)
    Q_PROPERTY(PlayerJoinModel *banners READ banners CONSTANT)
    Q_PROPERTY(QString totalPlayersText READ totalPlayersText NOTIFY countChanged)
    Q_PROPERTY(float listHeight READ listHeight NOTIFY countChanged)
    Q_PROPERTY(bool scrollEnabled READ scrollEnabled NOTIFY countChanged)
    Q_PROPERTY(bool isMenuOpen READ isMenuOpen NOTIFY menuChanged)
    Q_PROPERTY(bool animating READ animating NOTIFY menuChanged)
    Q_PROPERTY(bool backPanelShown READ backPanelShown NOTIFY menuChanged)
    Q_PROPERTY(float panelY READ panelY NOTIFY motionChanged)
    Q_PROPERTY(float shadeOpacity READ shadeOpacity NOTIFY motionChanged)
    // Authored look and timing.
    Q_PROPERTY(float panelHeight MEMBER panelHeight NOTIFY configChanged)
    Q_PROPERTY(float rowHeight MEMBER rowHeight NOTIFY configChanged)
    Q_PROPERTY(float rowSpacing MEMBER rowSpacing NOTIFY configChanged)
    Q_PROPERTY(float slideTime MEMBER slideTime NOTIFY configChanged)
    Q_PROPERTY(float playerJoinPopupSistance MEMBER playerJoinPopupSistance NOTIFY configChanged)
    Q_PROPERTY(float bannerWidth MEMBER bannerWidth NOTIFY configChanged)
    Q_PROPERTY(float animationTime MEMBER animationTime NOTIFY configChanged)
    Q_PROPERTY(float stoppedTime MEMBER stoppedTime NOTIFY configChanged)

public:
    explicit FriendArea(QObject *parent = nullptr);
    ~FriendArea() override;

    // Sizes m_slots, and so sets how many banners can be on show together.
    static constexpr int kSlots = 5;
    // The list stops growing at this many rows; with more players it scrolls.
    static constexpr int kMaxVisibleRows = 10;

    // These settings are read when a resize, a menu press or a banner step needs them, so a new
    // value does not alter a height already computed or a tween already started.
    float panelHeight = 900.0f;
    float rowHeight = 120.0f;
    float rowSpacing = 16.0f;
    float slideTime = 0.35f;
    // Vertical distance between neighbouring banner slots.
    float playerJoinPopupSistance = 130.0f;
    float bannerWidth = 560.0f;
    float animationTime = 0.35f;
    // Seconds a banner rests between its two slides.
    float stoppedTime = 2.0f;

    FriendRowsModel *players() const { return m_rows.get(); }
    PlayerJoinModel *banners() const { return m_banners.get(); }
    QString totalPlayersText() const { return m_totalPlayersText; }
    float listHeight() const { return m_listHeight; }
    bool scrollEnabled() const { return m_scrollEnabled; }
    bool isMenuOpen() const { return m_isMenuOpen; }
    bool animating() const { return m_animating; }
    bool backPanelShown() const { return m_backPanelShown; }
    float panelY() const { return m_panelY; }
    float shadeOpacity() const { return m_shadeOpacity; }
    // Players waiting for a banner, in arrival order.
    int waitingCount() const { return m_playersToJoin.size(); }
    // The banner in each slot (0 when free).
    const std::array<int, kSlots> &playerJoinSlots() const { return m_slots; }

    Q_INVOKABLE void MenuButton();
    // Does not filter web guests: both callers test isGuest before calling.
    void AddPlayer(const RoomPlayer &player);
    void RemovePlayer(const RoomPlayer &player);
    // Emits countChanged on each call, even when the numbers come out the same.
    void ResizeWindow();
    void CheckplayersToJoinPopup();
    // Frees the slot only; the banner's row is removed from the model separately.
    void RemovefromPopupList(int bannerId);

signals:
    void countChanged();
    void menuChanged();
    void motionChanged();
    void configChanged();

protected:
    void start() override;
    void onDestroy() override;

private:
    void OnPlayerEnteredRoom(const RoomPlayer &player);
    void OnPlayerLeftRoom(const RoomPlayer &player);
    // Takes an id instead of a pointer or row number, as neither would stay valid across the
    // awaits.
    engine::Routine BannerRoutine(int id);
    void setMotion(float y, float shade);

    std::unique_ptr<FriendRowsModel> m_rows;
    std::unique_ptr<PlayerJoinModel> m_banners;
    QList<RoomPlayer> m_playersToJoin;
    // The braces zero the array, which makes all slots free at the start.
    std::array<int, kSlots> m_slots{};
    // The last id handed out.
    int m_nextBanner = 0;
    // Empty until the first ResizeWindow.
    QString m_totalPlayersText;
    float m_listHeight = 0.0f;
    bool m_scrollEnabled = false;
    bool m_isMenuOpen = false;
    // True from a menu press until its slide completes.
    bool m_animating = false;
    // Not the same as m_isMenuOpen: it stays true through the closing slide, when the menu already
    // counts as closed.
    bool m_backPanelShown = false;
    // The closed position. MenuButton slides back to the same 10, so change both together or the
    // panel will rest in a different place after its first use.
    float m_panelY = 10.0f;
    float m_shadeOpacity = 0.0f;
    // Kept so that onDestroy can cut the room signals without waiting for the QObject destructor.
    QList<QMetaObject::Connection> m_links;
};

// The room's name: "RoomName" text followed by the name in upper case. On a
// single device it removes itself.
class RoomName : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

public:
    explicit RoomName(QObject *parent = nullptr);
    QString text() const { return m_text; }

signals:
    void textChanged();

protected:
    void start() override;

private:
    QString m_text;
};
