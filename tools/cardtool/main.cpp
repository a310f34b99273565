// cardtool: checks for the packaged card content.
//
//   cardtool validate [--root DIR]
//   cardtool duplicates [--root DIR] [FILE...]
//   cardtool upper|dots|spellcheck-export|spellcheck-import|import-csv|
//            subcategories|subcategory-add|subcategory-remove ...  (CardEdits.h)
//
// DIR is the source tree holding resources/ (default: the tree the tool was
// built from).

#include "CardEdits.h"
#include "CardTool.h"
#include "engine/core/Device.h"

#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>

namespace {

int usage(QTextStream &err)
{
    err << "usage: cardtool validate [--root DIR]\n"
           "       cardtool duplicates [--root DIR] [FILE...]\n"
        << cardtool::editUsage();
    err.flush();
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    // The edits run on a headless device (its log and card database).
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) return usage(err);
    const QString command = args.takeFirst();
    if (cardtool::isEditCommand(command)) {
        engine::DeviceOptions options;
        options.name = QStringLiteral("cardtool");
        options.persistent = false;
        options.echoLog = false;
        engine::Device device(options);
        const int rc = cardtool::edit(device, command, args, out, err);
        return rc == 2 ? usage(err) : rc;
    }

    QString root = QStringLiteral(CARDTOOL_DEFAULT_ROOT);
    QStringList files;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--root")) {
            if (i + 1 >= args.size()) return usage(err);
            root = args[++i];
        } else if (args[i].startsWith(QLatin1String("--"))) {
            err << "unknown option " << args[i] << '\n';
            return usage(err);
        } else {
            files.append(args[i]);
        }
    }

    if (command == QLatin1String("validate")) {
        if (!files.isEmpty()) return usage(err);
        return cardtool::validate(root, out);
    }
    if (command == QLatin1String("duplicates")) return cardtool::duplicates(root, files, out);
    return usage(err);
}
