#pragma once

#include "Log.h"

#include <QMetaProperty>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QVariant>

namespace engine {

// Finds a property on an object's meta-object and checks it: present, of
// the type asked for (or, for object pointers, any QObject pointer) and
// writable when it will be written. A failure is one error in the log,
// "Seam: <owner> needs property '<name>' (<type>) on <object>", and an
// invalid QMetaProperty.
// An enumeration property reads as int. With `optional`, a missing name is
// no error (a type mismatch still is).
QMetaProperty resolveItemProperty(const QObject *target, const char *name, QMetaType type, bool writable, Log *log,
                                  const QString &owner, bool optional = false);

// A property of an authored item that a component drives by name (the text
// of the Text item a text id sits on, the content position of a list), the
// one way C++ touches a QML item's property by name. It is resolved and
// checked once, when the component binds it at start; a name the item does
// not have is a loud error then, not a silent no-op at every write. An
// unbound or invalid handle reads T{} and writes nothing.
template <class T>
class ItemProperty {
public:
    ItemProperty() = default;

    // Resolves `name` on `target`; false (and logged) when it is missing or of
    // another type.
    bool bind(QObject *target, const char *name, Log *log, const QString &owner, bool writable = true)
    {
        m_target = target;
        m_property = target ? resolveItemProperty(target, name, QMetaType::fromType<T>(), writable, log, owner)
                            : QMetaProperty();
        return isValid();
    }

    // The same for a property some items have and others do not (the text
    // format of a text item): a missing name leaves the handle invalid
    // without an error.
    bool bindIfPresent(QObject *target, const char *name, Log *log, const QString &owner, bool writable = true)
    {
        m_target = target;
        m_property = target ? resolveItemProperty(target, name, QMetaType::fromType<T>(), writable, log, owner, true)
                            : QMetaProperty();
        return isValid();
    }

    bool isValid() const { return m_target && m_property.isValid(); }
    QObject *target() const { return m_target; }

    T get() const { return isValid() ? m_property.read(m_target).template value<T>() : T{}; }
    void set(const T &value) const
    {
        if (isValid()) {
            m_property.write(m_target, QVariant::fromValue(value));
        }
    }

private:
    QPointer<QObject> m_target;
    QMetaProperty m_property;
};

} // namespace engine
