/*
 * Supplies theme suggestions for a language from a packaged resource, remembering the last list
 * read and falling back to the directly listed ones.
 */
#include "ChatGPT/AISugestions_SO.h"

#include "engine/core/Device.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QStringList AISugestions_SO::suggestionsFor(engine::Device &device, const QString &languageCode)
{
    if (resourceName.isEmpty()) {
        return AISugestions;
    }
    const QString name = resourceName + QLatin1Char('_') + languageCode;
    // Only one language is remembered; switching reads again. A fallback is remembered too, so a
    // failed read is neither repeated nor logged again for the same name.
    if (name == m_loadedFor) {
        return m_loaded;
    }
    m_loadedFor = name;
    m_loaded.clear();
    const std::optional<QByteArray> bytes = device.resources().load(name);
    // A missing resource becomes an empty document, which yields no suggestions and so takes the
    // same fallback as malformed JSON.
    const QJsonDocument doc = bytes ? QJsonDocument::fromJson(*bytes) : QJsonDocument();
    for (const QJsonValue &v : doc.object().value(QStringLiteral("suggestions")).toArray()) {
        if (v.isString() && !v.toString().isEmpty()) {
            m_loaded.append(v.toString());
        }
    }
    if (m_loaded.isEmpty()) {
        device.log().warning(QStringLiteral("AI suggestions: nothing read from ") + name);
        m_loaded = AISugestions;
    }
    return m_loaded;
}
