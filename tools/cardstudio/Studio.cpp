/*
 * Creates the three screens as children of the studio and passes on file changes in the card and
 * sticker editors as one dirty signal, so a window can watch the studio alone.
 */
#include "Studio.h"

Studio::Studio(engine::Device &device, QObject *parent)
    : QObject(parent), m_cards(new CardEditor(device, this)), m_stickers(new StickerEditor(device, this)),
      m_post(new PostMockup(device, this))
{
    connect(m_cards, &CardEditor::fileChanged, this, &Studio::dirtyChanged);
    connect(m_stickers, &StickerEditor::fileChanged, this, &Studio::dirtyChanged);
}

void Studio::ChangeSceneByName(const QString &name)
{
    static const QStringList scenes{QStringLiteral("Cards"), QStringLiteral("Stickers"), QStringLiteral("Post")};
    // An unknown name or the current one is ignored, so sceneChanged fires only on a real change.
    if (!scenes.contains(name) || name == m_scene) return;
    m_scene = name;
    emit sceneChanged();
}
