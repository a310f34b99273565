/*
 * Looks up a named property on an object's meta-object and checks presence, type and writability
 * in that order, so only the first problem found is reported. The bind methods of ItemProperty
 * keep the result, and an invalid one leaves their handle reading defaults and writing nothing.
 */
#include "ItemProperty.h"

#include <QMetaObject>

namespace engine {

QMetaProperty resolveItemProperty(const QObject *target, const char *name, QMetaType type, bool writable, Log *log,
                                  const QString &owner, bool optional)
{
    const QMetaObject *meta = target->metaObject();
    const int index = meta->indexOfProperty(name);
    QMetaProperty property = index >= 0 ? meta->property(index) : QMetaProperty();
    // Any two QObject pointer types match here, whatever their classes: a QQuickItem* property
    // satisfies a request for QObject*.
    const bool bothObjects = property.isValid() && (type.flags() & QMetaType::PointerToQObject) &&
                             (property.metaType().flags() & QMetaType::PointerToQObject);
    // This works one way: an enum property can be asked for as int, while an int property asked
    // for as an enum is a type mismatch.
    const bool enumAsInt = property.isValid() && property.isEnumType() && type == QMetaType::fromType<int>();
    const char *problem = nullptr;
    if (!property.isValid() && optional) {
        return {};
    }
    if (!property.isValid()) {
        problem = "missing";
    } else if (property.metaType() != type && !bothObjects && !enumAsInt) {
        problem = "of another type";
    } else if (writable && !property.isWritable()) {
        problem = "read-only";
    }
    if (!problem) {
        return property;
    }
    const QString where =
        target->objectName().isEmpty()
            ? QString::fromLatin1(meta->className())
            : QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(meta->className()), target->objectName());
    const QString line = QStringLiteral("Seam: %1 needs property '%2' (%3) on %4: %5")
                             .arg(owner, QString::fromLatin1(name), QString::fromLatin1(type.name()), where,
                                  QString::fromLatin1(problem));
    if (log) {
        log->error(line);
    } else {
        qWarning("%s", qPrintable(line));
    }
    return {};
}

} // namespace engine
