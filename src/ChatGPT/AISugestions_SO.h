#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace engine {
class Device;
}

// The authored theme suggestions of the AI creation screen. Either listed
// directly (AISugestions), or read per language from the packaged resource
// `<resourceName>_<LANGUAGE>` ({"suggestions": [...]}) when resourceName is
// set; the language's list is read when it is asked for.
class AISugestions_SO : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList AISugestions MEMBER AISugestions NOTIFY changed)
    Q_PROPERTY(QString resourceName MEMBER resourceName NOTIFY changed)

public:
    explicit AISugestions_SO(QObject *parent = nullptr) : QObject(parent) {}

    QStringList AISugestions;
    QString resourceName;

    // The suggestions for the language (AISugestions when no resource).
    QStringList suggestionsFor(engine::Device &device, const QString &languageCode);

signals:
    void changed();

private:
    QString m_loadedFor;
    QStringList m_loaded;
};
