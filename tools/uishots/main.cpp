// uishots --what config|dialog|twobuttons|bare|loading --language PRT|ENG --out FILE.png [--size WxH]
#include "GameTypes.h"
#include "Language/LanguagesMng.h"
#include "UI/Dialog/DialogManager.h"

#include "engine/core/Device.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QMetaObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdio>

// Builds a small scene from QML text, opens the one piece of interface named by --what over it,
// lets it run for a moment and saves a PNG. The config screen is opened through its object name,
// while the dialogs go through the DialogManager of the same device, so the scene has to exist
// before either is asked for. The exit code is 0 only when the picture was written.
int main(int argc, char **argv)
{
    // Has to come before QGuiApplication, which picks its platform plugin when constructed.
    // Offscreen lets the tool run without a display; a value already set is kept, and an empty one
    // counts as unset.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    QCommandLineParser p;
    p.addOption({"what", "config, dialog, twobuttons, bare or loading", "what", "config"});
    p.addOption({"language", "PRT or ENG", "code", "PRT"});
    p.addOption({"out", "PNG file", "file", "shot.png"});
    p.addOption({"size", "window size WxH", "size", "540x960"});
    p.process(app);
    registerGameTypes();

    // Outlives the device, being declared first, and is deleted at the end, so settings do not
    // carry over between runs.
    QTemporaryDir data;
    engine::DeviceOptions o;
    o.name = QStringLiteral("uishots");
    o.dataDir = data.path();
    o.echoLog = true;
    engine::Device device(o);
    // Chooses between the texts written out in this function. Any code other than exactly ENG gets
    // the Portuguese ones.
    const bool eng = p.value("language") == QLatin1String("ENG");
    LanguagesMng::of(device).ChangeLanguage(p.value("language"));

    const QStringList size = p.value("size").split(u'x');
    // A value that does not split into exactly two parts leaves the window at the size it already
    // has.
    if (size.size() == 2) {
        device.window()->resize(size[0].toInt(), size[1].toInt());
    }
    // Later siblings are drawn over earlier ones, so DialogHost comes last, above the title and
    // the config screen. The object name cfg is what the lookup below searches for.
    device.createFromText("import QtQuick\nimport Game\n"
                          "Item { width: 1080; height: 1920\n"
                          "  Rectangle { anchors.fill: parent; gradient: Gradient { GradientStop { position: 0; color: "
                          "Theme.backgroundTop }"
                          " GradientStop { position: 1; color: Theme.backgroundBottom } } }\n"
                          "  Title { y: 260; width: parent.width; text: \"Eu Nunca\" }\n"
                          "  AudioHost {}\n  ConfigUI { objectName: \"cfg\" }\n  DialogHost {}\n}\n",
                          device.sceneLayer());
    device.step();
    const QString what = p.value("what");
    auto *dialogs = DialogManager::instance(&device);
    if (what == QLatin1String("config")) {
        QMetaObject::invokeMethod(device.findObject(QStringLiteral("cfg")), "open");
    } else if (what == QLatin1String("loading")) {
        auto *l = dialogs->ShowLoadingDialog(0.9, 10, 0);
        l->SetText(eng ? QStringLiteral("Creating your category...") : QStringLiteral("Criando sua categoria..."));
        // With the second added before the capture, the loading dialog is shot 5 s in, while the
        // other screens get 1 s.
        device.advance(4.0);
    } else {
        DialogUI_SC r;
        // The fields named as text IDs are filled with finished text here, either written out or
        // already looked up with GetText.
        r.pureTexts = true;
        if (what == QLatin1String("twobuttons")) {
            r.type = DialogTypes::Plus18;
            // The doubled backslash puts a backslash and the letter n into the string, not a real
            // line break.
            r.textID =
                eng ? QStringLiteral("This category has <b>adult</b> content.\\nAre all players over 18?")
                    : QStringLiteral(
                          "Esta categoria tem conteúdo <b>adulto</b>.\\nTodos os jogadores têm mais de 18 anos?");
            r.button1TextID = LanguagesMng::of(device).GetText(u"DIALOG_YES");
            r.button2TextID = LanguagesMng::of(device).GetText(u"DIALOG_NO");
        } else if (what == QLatin1String("bare")) {
            // No button text is set, which is what sets this case apart from the other two.
            r.type = DialogTypes::Warning;
            r.textID = LanguagesMng::of(device).GetText(u"ONLY_MASTER_WARNING");
        } else {
            // Reached for dialog and also for any value not recognised above, so a mistyped --what
            // still gives a picture.
            r.type = DialogTypes::Error;
            r.textID = eng ? QStringLiteral("The room <b>PARTY</b> does not exist.")
                           : QStringLiteral("A sala <b>PARTY</b> não existe.");
            r.button1TextID = LanguagesMng::of(device).GetText(u"DIALOG_OK");
        }
        dialogs->ShowDialog(r);
    }
    device.advance(1.0);
    const bool ok = device.capture(p.value("out"));
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(p.value("out")));
    return ok ? 0 : 1;
}
