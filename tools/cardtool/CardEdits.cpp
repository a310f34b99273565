/*
 * Runs one bulk edit on a card file through the device's card manager. The arguments are split
 * into positional ones and an output path, the card file is loaded into the manager, the command
 * changes it in memory, and a shared save step writes it back and prints the card count. Until
 * that save nothing reaches the card file, so a refused edit leaves it alone. Errors go to the
 * error stream with code 1, and wrong usage returns 2 without a message, leaving the caller to
 * print the usage text.
 */
#include "CardEdits.h"

#include "Data/SimpleCardsManager.h"
#include "engine/core/Device.h"

#include <QMap>

namespace cardtool {

namespace {

// Keep this in step with the branches of edit(): its last branch has no test of the command, so a
// name added here alone would run as subcategory-remove.
const QStringList kCommands{QStringLiteral("upper"),
                            QStringLiteral("dots"),
                            QStringLiteral("spellcheck-export"),
                            QStringLiteral("spellcheck-import"),
                            QStringLiteral("import-csv"),
                            QStringLiteral("subcategories"),
                            QStringLiteral("subcategory-add"),
                            QStringLiteral("subcategory-remove")};

} // namespace

bool isEditCommand(const QString &command)
{
    return kCommands.contains(command);
}

QString editUsage()
{
    return QStringLiteral("       cardtool upper FILE [--out FILE]\n"
                          "       cardtool dots on|off FILE [--out FILE]\n"
                          "       cardtool spellcheck-export FILE TXT\n"
                          "       cardtool spellcheck-import FILE TXT [--out FILE]\n"
                          "       cardtool import-csv CSV FILE\n"
                          "       cardtool subcategories FILE\n"
                          "       cardtool subcategory-add FILE NAME [--out FILE]\n"
                          "       cardtool subcategory-remove FILE NAME [--out FILE]\n");
}

int edit(engine::Device &device, const QString &command, const QStringList &given, QTextStream &out, QTextStream &err)
{
    QStringList args;
    QString outPath;
    // --out may stand anywhere and the last one wins. "upper a.json --out b.json" leaves one
    // positional argument, a.json, and b.json as the target; --out as the last word is a usage
    // error.
    for (qsizetype i = 0; i < given.size(); ++i) {
        if (given[i] == QLatin1String("--out")) {
            if (i + 1 >= given.size()) return 2;
            outPath = given[++i];
        } else {
            args.append(given[i]);
        }
    }
    auto &cards = device.service<SimpleCardsManager>();
    QString why;
    // Returns the exit code, so that callers can report and leave in one statement.
    const auto fail = [&](const QString &reason) {
        err << reason << '\n';
        err.flush();
        return 1;
    };
    const auto load = [&](const QString &path) { return cards.LoadData(path, &why); };
    // Takes the path to write when no --out was given, and yields the exit code of the whole
    // command.
    const auto save = [&](const QString &inPlace) {
        const QString target = outPath.isEmpty() ? inPlace : outPath;
        if (!cards.SaveData(target, &why)) return fail(why);
        out << target << ": " << cards.cardsData().cards.size() << " cards\n";
        out.flush();
        return 0;
    };

    // Handled before the common load because its card file is the output and need not exist yet.
    // The target is always the second argument.
    if (command == QLatin1String("import-csv")) {
        if (args.size() != 2) return 2;
        if (!cards.LoadOldData(args[0], &why)) return fail(why);
        outPath = args[1];
        return save(args[1]);
    }
    // Counts positional arguments after --out has been taken away. The checks on args.size() keep
    // the indexing below within range.
    const int needed = command == QLatin1String("upper") || command == QLatin1String("subcategories") ? 1 : 2;
    if (args.size() != needed) return 2;
    // For "dots on FILE" the switch comes first and the file second; the other commands start with
    // the file.
    const QString file = command == QLatin1String("dots") ? args[1] : args[0];
    if (!load(file)) return fail(why);

    if (command == QLatin1String("upper")) {
        cards.MakeAllStartWithUpperCase();
        return save(file);
    }
    if (command == QLatin1String("dots")) {
        // A word other than on or off stops here, before any text is changed.
        if (args[0] != QLatin1String("on") && args[0] != QLatin1String("off")) return 2;
        cards.MakeAllEndWithDot(args[0] == QLatin1String("on"));
        return save(file);
    }
    // Writes only the text file; the card file stays as it is, so save() is not used.
    if (command == QLatin1String("spellcheck-export")) {
        if (!cards.SaveSpellCheckData(args[1], &why)) return fail(why);
        out << args[1] << ": " << cards.cardsData().cards.size() << " lines\n";
        out.flush();
        return 0;
    }
    if (command == QLatin1String("spellcheck-import")) {
        if (!cards.LoadSpellCheckData(args[1], &why)) return fail(why);
        return save(file);
    }
    if (command == QLatin1String("subcategories")) {
        // Counts what the cards use, apart from the declared list. With A and B declared, A on two
        // cards and C on one, the output is "A 2", "B 0" and "C 1 (not in the list)".
        QMap<QString, int> used;
        for (const SimpleCard &c : cards.cardsData().cards) {
            for (const QString &s : c.subCategories) ++used[s];
        }
        // value() gives 0 for a name no card uses, so unused sub-categories are shown too.
        for (const QString &name : cards.cardsData().subCategories) out << name << ' ' << used.value(name) << '\n';
        for (auto it = used.cbegin(); it != used.cend(); ++it) {
            if (!cards.CategoryExists(it.key())) out << it.key() << ' ' << it.value() << " (not in the list)\n";
        }
        out.flush();
        return 0;
    }
    const QString name = args[1];
    if (command == QLatin1String("subcategory-add")) {
        if (!cards.AddNewCategory(name)) return fail(name + QStringLiteral(" is already a sub-category"));
        return save(file);
    }
    // subcategory-remove: the editor's guard.
    if (name.isEmpty()) return 2;
    // Checked before the name's existence, so a name that cards use but the list lacks is refused
    // as in use, not as unknown.
    const qsizetype listing = cards.FindCardsWitCategory(name).size();
    if (listing > 0) {
        return fail(name + QStringLiteral(" has Cards assosiated with it: ") + QString::number(listing) +
                    QStringLiteral(" cards. Remove them before attempting to exclude."));
    }
    if (!cards.RemoveCategory(name)) {
        return fail(
            name +
            QStringLiteral(" does't exist. You are attempting to exclude a category that does not exist. Misspelled?"));
    }
    return save(file);
}

} // namespace cardtool
