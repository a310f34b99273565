#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace engine {
class Device;
}

// The sticker categories of a dealt card. A card travels between devices
// with its text and category only, so every device looks the card up by
// text in its own copy of the packaged card file (game, category and the
// loaded language); files are read once. AI questions and cards not found
// have none.
class CardStickers {
public:
    explicit CardStickers(engine::Device &device);

    QStringList categoriesFor(const QString &gameName, const QString &categoryName, const QString &text);

private:
    engine::Device &m_device;
    // card file name -> card text -> sticker categories
    QHash<QString, QHash<QString, QStringList>> m_files;
};
