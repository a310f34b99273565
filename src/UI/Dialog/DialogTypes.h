#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The kind of a dialog: picks its sign picture and sign colour.
namespace DialogTypesNs {
Q_NAMESPACE
QML_NAMED_ELEMENT(DialogTypes)

enum DialogTypes {
    Warning = 0,
    Error = 1,
    RewardedVideo = 2,
    Plus18 = 3,
    Success = 4,
    Quenmar = 5, // the app's own brand sign
};
Q_ENUM_NS(DialogTypes)

constexpr int kCount = 6;
QString typeName(DialogTypes type);
} // namespace DialogTypesNs

using DialogTypes = DialogTypesNs::DialogTypes;
