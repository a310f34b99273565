#pragma once

#include "engine/core/Device.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtQml/qqmlregistration.h>

#ifndef Q_MOC_RUN
#include <functional>
#endif
#ifndef Q_MOC_RUN
#include <unordered_map>
#endif

class QQmlEngine;
class QJSEngine;

namespace engine {
class Device;
}

// The language table of one device: text id to text in the current
// language. One table is held at a time, loaded on first use from the
// packaged resource "Languages/<code>" and replaced on request; screens
// follow a switch through onChangedLanguage.
//
// Table lines: "#ID#" then one separator character (any) then the text to
// the end of the line. Lines that do not start with '#' are comments. A
// trailing CR is dropped, and a text that both starts and ends with a double
// quote loses every quote at both ends (so spaces at its ends survive).
//
// Lookups take a view of the id and return a reference into the table, so
// showing a label costs a hash lookup and nothing else.
class LanguagesMng : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(QString loadedLanguage READ loadedLanguage NOTIFY loadedLanguageChanged)

public:
    struct Entry {
        QString id;
        QString text;
    };
    // Warnings met while parsing: the table name, the 1-based line and why.
    struct Problem {
        int line = 0;
        QString reason;
    };

    explicit LanguagesMng(engine::Device &device);
    static LanguagesMng *create(QQmlEngine *qml, QJSEngine *)
    {
        return engine::Device::qmlSingleton<LanguagesMng>(qml);
    }
    static LanguagesMng &of(engine::Device &device);

    bool loaded() const { return m_loaded; }
    const QString &loadedLanguage() const { return m_loadedLanguage; }

    // The text of the id in the current language, the empty text for an
    // unknown (or null) id. Loads the stored language's table first when
    // none is loaded yet.
    const QString &GetText(QStringView id);
    Q_INVOKABLE QString GetText(const QString &id) { return GetText(QStringView(id)); }

    // Switches to the code's table and tells every listener, unless the code
    // is the one already loaded (then nothing happens at all). A code with no
    // table keeps the current table and code, logs it, and tells nobody.
    Q_INVOKABLE void ChangeLanguage(const QString &code);
    // Replaces the table by the code's table without telling anyone. Returns
    // false (and keeps the current table and code) when no table exists.
    Q_INVOKABLE bool LoadLanguage(const QString &code);
    // The whole table as one developer-log message.
    Q_INVOKABLE void DebugLanguageTexts();

    // The grammar on its own: entries in file order; malformed lines and
    // repeated ids (the first one is kept) are reported through problems.
    static std::vector<Entry> parseTable(QStringView text, std::vector<Problem> *problems = nullptr);

    bool contains(QStringView id) const { return m_texts.find(id) != m_texts.end(); }
    int count() const { return static_cast<int>(m_order.size()); }
    // Ids in file order.
    const QStringList &ids() const { return m_order; }

signals:
    void onChangedLanguage();
    void loadedChanged();
    void loadedLanguageChanged();

private:
    struct ViewHash {
        using is_transparent = void;
        std::size_t operator()(QStringView v) const noexcept { return qHash(v); }
    };
    using Table = std::unordered_map<QString, QString, ViewHash, std::equal_to<>>;

    void ensureLoaded();

    engine::Device &m_device;
    Table m_texts;
    QStringList m_order;
    bool m_loaded = false;
    QString m_loadedLanguage = QStringLiteral("PRT");
};
