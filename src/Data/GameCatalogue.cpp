/*
 * Builds the list of games from packaged JSON: load() reads an index of names, fetches each named
 * resource and passes its bytes to parseGame(). A Reader checks the members of one JSON object and
 * keeps the first problem. Problems in nested objects are copied to the game's own Reader, whose
 * state decides at the end whether the game is returned. One bad member therefore rejects its
 * whole game, while load() reports it and goes on with the next. Category names must be unique
 * within a game, and record names across the loaded games.
 */
#include "Data/GameCatalogue.h"

#include "engine/core/Log.h"
#include "engine/core/Resources.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>

namespace GameCatalogue {

namespace {

// Reads the members of one JSON object, remembering the first problem so
// the caller reports one clear reason per file.
class Reader {
public:
    // `where` names the object in error texts. It stays empty for the root of a game, so errors
    // copied up from nested readers do not get a second prefix.
    Reader(const QJsonObject &object, QString where) : m_o(object), m_where(std::move(where)) {}

    // The getters return a default after a problem and do not stop, so callers read all members
    // first and test ok() before using the values.
    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }

    // An absent optional member gives a null string. A JSON null is a present value of the wrong
    // type and is an error.
    QString text(const char *name, bool required = false)
    {
        const QJsonValue v = value(name, required);
        if (v.isUndefined()) {
            return QString();
        }
        if (!v.isString()) {
            // The comma operator runs failed() first and then returns the default. The other
            // getters use the same form.
            return failed(name, "is not a string"), QString();
        }
        if (required && v.toString().isEmpty()) {
            return failed(name, "is empty"), QString();
        }
        return v.toString();
    }

    bool flag(const char *name)
    {
        const QJsonValue v = value(name, false);
        if (v.isUndefined()) {
            return false;
        }
        if (!v.isBool()) {
            return failed(name, "is not true or false"), false;
        }
        return v.toBool();
    }

    double number(const char *name)
    {
        const QJsonValue v = value(name, false);
        if (v.isUndefined()) {
            return 0.0;
        }
        if (!v.isDouble()) {
            return failed(name, "is not a number"), 0.0;
        }
        return v.toDouble();
    }

    // An absent colour comes back as an invalid QColor, which isValid() tells apart from an
    // authored black.
    QColor color(const char *name)
    {
        const QJsonValue v = value(name, false);
        if (v.isUndefined()) {
            return QColor();
        }
        const std::optional<QColor> c = v.isString() ? parseColor(v.toString()) : std::nullopt;
        if (!c) {
            return failed(name, "is not a colour \"#RRGGBB\" or \"#RRGGBBAA\""), QColor();
        }
        return *c;
    }

    QStringList texts(const char *name)
    {
        const QJsonValue v = value(name, false);
        QStringList out;
        if (v.isUndefined()) {
            return out;
        }
        if (!v.isArray()) {
            return failed(name, "is not an array of strings"), out;
        }
        for (const QJsonValue &e : v.toArray()) {
            if (!e.isString()) {
                // The strings gathered so far are dropped, so a bad array never yields a partial
                // list.
                return failed(name, "holds a value that is not a string"), QStringList();
            }
            out.append(e.toString());
        }
        return out;
    }

    QJsonArray array(const char *name, bool required)
    {
        const QJsonValue v = value(name, required);
        if (v.isUndefined()) {
            return {};
        }
        if (!v.isArray()) {
            return failed(name, "is not an array"), QJsonArray();
        }
        return v.toArray();
    }

    void fail(const QString &why)
    {
        // Later problems are ignored, since they may follow from the first. A kept text reads
        // like: category 2: member "icon" is not a string.
        if (m_error.isEmpty()) {
            m_error = m_where.isEmpty() ? why : m_where + QStringLiteral(": ") + why;
        }
    }

private:
    QJsonValue value(const char *name, bool required)
    {
        const QJsonValue v = m_o.value(QLatin1String(name));
        // Only a required member that is absent is reported here. The getter then sees an
        // undefined value and returns its default without adding a second error.
        if (v.isUndefined() && required) {
            failed(name, "is missing");
        }
        return v;
    }

    void failed(const char *name, const char *why)
    {
        fail(QStringLiteral("member \"%1\" %2").arg(QLatin1String(name), QLatin1String(why)));
    }

    QJsonObject m_o;
    QString m_where;
    QString m_error;
};

std::optional<QJsonObject> parseObject(const QByteArray &json, QString *error)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError) {
        if (error) {
            *error = QStringLiteral("not valid JSON: %1 at offset %2").arg(pe.errorString()).arg(pe.offset);
        }
        return std::nullopt;
    }
    if (!doc.isObject()) {
        if (error) {
            *error = QStringLiteral("the root is not a JSON object");
        }
        return std::nullopt;
    }
    return doc.object();
}

// Accepts ASCII digits and letters of either case. Digits of other scripts give -1, which
// parseColor takes as a malformed colour.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') {
        return u - '0';
    }
    if (u >= 'a' && u <= 'f') {
        return u - 'a' + 10;
    }
    if (u >= 'A' && u <= 'F') {
        return u - 'A' + 10;
    }
    return -1;
}

} // namespace

QString gameResource(const QString &name)
{
    return QStringLiteral("Catalogue/") + name;
}

std::optional<QColor> parseColor(const QString &text)
{
    // QColor's own parser reads eight digits as #AARRGGBB; the catalogue
    // writes alpha last, so the digits are read here.
    if ((text.size() != 7 && text.size() != 9) || text[0] != QLatin1Char('#')) {
        return std::nullopt;
    }
    // Alpha starts at 255, so a text without alpha digits is opaque.
    int bytes[4] = {0, 0, 0, 255};
    // Seven characters give three pairs and nine give four. "#FF8000" becomes 255, 128, 0 with
    // alpha 255, and "#FF800080" sets alpha to 8 * 16 + 0 = 128.
    for (int i = 0; i < (text.size() - 1) / 2; ++i) {
        const int hi = hexDigit(text[1 + 2 * i]);
        const int lo = hexDigit(text[2 + 2 * i]);
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        bytes[i] = hi * 16 + lo;
    }
    return QColor(bytes[0], bytes[1], bytes[2], bytes[3]);
}

// Returns a complete game or nothing. `error` is optional and is written only on failure, by
// parseObject for broken JSON and at the end for bad members.
std::optional<GameData> parseGame(const QByteArray &json, QString *error)
{
    const std::optional<QJsonObject> root = parseObject(json, error);
    if (!root) {
        return std::nullopt;
    }
    Reader r(*root, QString());
    GameData g;
    g.recordName = r.text("recordName", true);
    g.active = r.flag("active");
    g.gameName = r.text("gameName", true);
    // Kept as text for now; it is turned into a scene further down, once the members read by then
    // have proved valid.
    const QString scene = r.text("gameScene", true);
    g.nameTextId = r.text("nameTextId");
    g.descriptionTextId = r.text("descriptionTextId");
    g.gameIcon = r.text("gameIcon");
    g.gameColor = r.color("gameColor");
    g.descriptionStartText = r.text("descriptionStartText");
    g.descriptionRefineText = r.text("descriptionRefineText");
    g.questionStartText = r.text("questionStartText");
    g.questionRemoveText = r.text("questionRemoveText");
    // Prompts are never null, even when not authored.
    for (QString *s :
         {&g.descriptionStartText, &g.descriptionRefineText, &g.questionStartText, &g.questionRemoveText}) {
        if (s->isNull()) {
            *s = QStringLiteral("");
        }
    }
    g.AIAdjectives = r.texts("AIAdjectives");
    g.temperature = static_cast<float>(r.number("temperature"));
    // Read from the root directly because Reader has no getter for objects. Absence is allowed,
    // any other non-object is an error.
    const QJsonValue prompts = root->value(QStringLiteral("aiPrompts"));
    if (!prompts.isUndefined() && !prompts.isObject()) {
        r.fail(QStringLiteral("member \"aiPrompts\" is not an object"));
    }
    // An undefined value converts to an empty object, so a game without prompts by language simply
    // skips the loop.
    const QJsonObject byLanguage = prompts.toObject();
    for (auto it = byLanguage.begin(); r.ok() && it != byLanguage.end(); ++it) {
        if (!it.value().isObject()) {
            r.fail(QStringLiteral("aiPrompts \"%1\" is not an object").arg(it.key()));
            break;
        }
        // The language key goes into the prefix, so a problem under "de" is reported as: aiPrompts
        // de: member, and so on.
        Reader p(it.value().toObject(), QStringLiteral("aiPrompts ") + it.key());
        AiPromptTexts t;
        t.descriptionStartText = p.text("descriptionStartText");
        t.questionStartText = p.text("questionStartText");
        t.questionRemoveText = p.text("questionRemoveText");
        for (QString *s : {&t.descriptionStartText, &t.questionStartText, &t.questionRemoveText}) {
            if (s->isNull()) {
                *s = QStringLiteral("");
            }
        }
        t.AIAdjectives = p.texts("AIAdjectives");
        if (!p.ok()) {
            // The nested reader's error has to be copied, because the final check looks only at
            // `r`.
            r.fail(p.error());
            break;
        }
        g.aiPrompts.insert(it.key(), t);
    }
    // The member must be present, but an empty array passes and gives a game without categories.
    const QJsonArray categories = r.array("categories", true);
    // The ok() test keeps an earlier error from being followed by a pointless scene lookup.
    if (r.ok() && !scene.isEmpty()) {
        g.gameScene = SceneNs::sceneFromName(scene);
        if (g.gameScene == Scene::None) {
            r.fail(QStringLiteral("member \"gameScene\" \"%1\" is not a scene").arg(scene));
        }
    }

    // Names compare exactly, so two that differ only in case are both accepted, while a repeated
    // one rejects the whole game.
    QSet<QString> keys;
    // The position in error texts counts from zero: "category 0" is the first entry.
    for (qsizetype i = 0; r.ok() && i < categories.size(); ++i) {
        if (!categories[i].isObject()) {
            r.fail(QStringLiteral("category %1 is not an object").arg(i));
            break;
        }
        Reader c(categories[i].toObject(), QStringLiteral("category %1").arg(i));
        CategoryData cat;
        cat.categoryName = c.text("categoryName", true);
        cat.nameTextId = c.text("nameTextId");
        cat.smallDescriptionTextId = c.text("smallDescriptionTextId");
        cat.fullDescriptionTextId = c.text("fullDescriptionTextId");
        cat.cardsNumber = c.text("cardsNumber");
        cat.color = c.color("color");
        cat.icon = c.text("icon");
        cat.is18plus = c.flag("is18plus");
        cat.isAICategory = c.flag("isAICategory");
        cat.isFamilySafe = c.flag("isFamilySafe");
        if (!c.ok()) {
            r.fail(c.error());
            break;
        }
        if (keys.contains(cat.categoryName)) {
            r.fail(QStringLiteral("category %1: \"%2\" is used twice").arg(i).arg(cat.categoryName));
            break;
        }
        keys.insert(cat.categoryName);
        g.categories.append(cat);
    }
    // The one exit for problems recorded above. Steps that fail only mark `r` and leave their
    // loop, so control reaches this point each time.
    if (!r.ok()) {
        if (error) {
            *error = r.error();
        }
        return std::nullopt;
    }
    return g;
}

LoadResult load(engine::Resources &resources, engine::Log *log)
{
    LoadResult result;
    // Each problem goes into the result and, when a log was given, to the log too. Callers can
    // pass a null log and still see what went wrong.
    auto report = [&](const QString &line) {
        result.errors.append(line);
        if (log) {
            log->error(line);
        }
    };

    const std::optional<QByteArray> list = resources.load(listResource);
    if (!list) {
        report(QStringLiteral("Game catalogue: %1 is missing").arg(listResource));
        // Without a usable index there is nothing to go through, so the result has one error and
        // no games. Problems with a single entry further down only skip that entry.
        return result;
    }
    QString why;
    const std::optional<QJsonObject> root = parseObject(*list, &why);
    if (!root) {
        report(QStringLiteral("Game catalogue: %1 is %2").arg(listResource, why));
        return result;
    }
    const QJsonValue names = root->value(QLatin1String("games"));
    // An absent member is undefined, which is not an array either, so both cases end in the same
    // report.
    if (!names.isArray()) {
        report(QStringLiteral("Game catalogue: %1 has no \"games\" array").arg(listResource));
        return result;
    }

    QSet<QString> records;
    for (const QJsonValue &n : names.toArray()) {
        if (!n.isString() || n.toString().isEmpty()) {
            report(QStringLiteral("Game catalogue: %1 lists an entry that is not a name").arg(listResource));
            continue;
        }
        const QString resource = gameResource(n.toString());
        const std::optional<QByteArray> bytes = resources.load(resource);
        if (!bytes) {
            report(QStringLiteral("Game catalogue: %1 is missing; the game is left out").arg(resource));
            continue;
        }
        // `why` is reused for each game. It is read only after a failure, when parseGame has just
        // written it.
        std::optional<GameData> game = parseGame(*bytes, &why);
        if (!game) {
            report(QStringLiteral("Game catalogue: %1: %2; the game is left out").arg(resource, why));
            continue;
        }
        // The first game listed under a record name keeps it. A game that failed to parse never
        // reaches this set, so it does not block a later one with the same name.
        if (records.contains(game->recordName)) {
            report(QStringLiteral("Game catalogue: %1: record name \"%2\" is already used; the game is left out")
                       .arg(resource, game->recordName));
            continue;
        }
        // This must come before the move below, which may leave the game's strings empty.
        records.insert(game->recordName);
        result.games.append(std::move(*game));
    }
    return result;
}

} // namespace GameCatalogue
