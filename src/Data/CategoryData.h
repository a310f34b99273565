#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One card category of a game. A value: lists hold copies, so a selected
// category is a copy of its catalogue entry, and two are equal when every
// field is.
struct CategoryData {
    Q_GADGET
    QML_VALUE_TYPE(categoryData)
    Q_PROPERTY(QString categoryName MEMBER categoryName)
    Q_PROPERTY(QString nameTextId MEMBER nameTextId)
    Q_PROPERTY(QString smallDescriptionTextId MEMBER smallDescriptionTextId)
    Q_PROPERTY(QString fullDescriptionTextId MEMBER fullDescriptionTextId)
    Q_PROPERTY(QString cardsNumber MEMBER cardsNumber)
    Q_PROPERTY(QColor color MEMBER color)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(bool is18plus MEMBER is18plus)
    Q_PROPERTY(bool isAICategory MEMBER isAICategory)
    Q_PROPERTY(bool isFamilySafe MEMBER isFamilySafe)

public:
    QString categoryName;
    QString nameTextId;
    QString smallDescriptionTextId;
    QString fullDescriptionTextId;
    // Shown as is: a text, not a number.
    QString cardsNumber;
    QColor color;
    // Packaged resource name of the icon ("Icons/NHIE/friends").
    QString icon;
    bool is18plus = false;
    bool isAICategory = false;
    // Written for every age: a mixed group can pick it without checking.
    bool isFamilySafe = false;

    bool operator==(const CategoryData &) const = default;
};
