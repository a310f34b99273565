/*
 * Looks up a game's categories by key and picks its prompt texts by language, wrapping values in
 * QVariant for QML.
 */
#include "Data/GameData.h"

const CategoryData *GameData::findCategory(const QString &categoryName) const
{
    // The returned pointer refers into `categories`, so it is valid only while that list is left
    // unchanged.
    for (const CategoryData &c : categories) {
        if (c.categoryName == categoryName) {
            return &c;
        }
    }
    return nullptr;
}

QVariant GameData::category(const QString &categoryName) const
{
    const CategoryData *c = findCategory(categoryName);
    return c ? QVariant::fromValue(*c) : QVariant();
}

QVariantList GameData::categoriesVariant() const
{
    QVariantList out;
    out.reserve(categories.size());
    for (const CategoryData &c : categories) {
        out.append(QVariant::fromValue(c));
    }
    return out;
}

AiPromptTexts GameData::promptsFor(const QString &languageCode) const
{
    if (const auto it = aiPrompts.find(languageCode); it != aiPrompts.end()) {
        return *it;
    }
    // The order here must follow the field order of AiPromptTexts.
    return {descriptionStartText, questionStartText, questionRemoveText, AIAdjectives};
}
