#pragma once

#include "CardEditor.h"
#include "PostMockup.h"
#include "StickerEditor.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace engine {
class Device;
}

// The authoring tools of one studio window: the card editor, the sticker
// editor and the post mock-up creator, over the device's card database and
// sticker catalogue.
class Studio : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the studio app")
    Q_PROPERTY(CardEditor *cards READ cards CONSTANT)
    Q_PROPERTY(StickerEditor *stickers READ stickers CONSTANT)
    Q_PROPERTY(PostMockup *post READ post CONSTANT)
    Q_PROPERTY(bool dirty READ dirty NOTIFY dirtyChanged)
    Q_PROPERTY(QString scene READ scene WRITE ChangeSceneByName NOTIFY sceneChanged)

public:
    explicit Studio(engine::Device &device, QObject *parent = nullptr);

    CardEditor *cards() const { return m_cards; }
    StickerEditor *stickers() const { return m_stickers; }
    PostMockup *post() const { return m_post; }
    bool dirty() const { return m_cards->dirty() || m_stickers->dirty(); }
    QString scene() const { return m_scene; }
    // The authoring screens by name: "Cards", "Stickers", "Post".
    Q_INVOKABLE void ChangeSceneByName(const QString &name);

signals:
    void dirtyChanged();
    void sceneChanged();

private:
    CardEditor *m_cards;
    StickerEditor *m_stickers;
    PostMockup *m_post;
    QString m_scene = QStringLiteral("Cards");
};
