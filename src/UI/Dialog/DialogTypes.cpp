/*
 * Finds an enumerator's name through Qt's meta-object: 1 gives "Error".
 */
#include "UI/Dialog/DialogTypes.h"

#include <QMetaEnum>

QString DialogTypesNs::typeName(DialogTypes type)
{
    return QString::fromLatin1(QMetaEnum::fromType<DialogTypes>().valueToKey(type));
}
