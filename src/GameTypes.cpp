/*
 * Registers the QML types and loads the bundled fonts; a static flag makes repeated calls return
 * at once.
 */
#include "GameTypes.h"

#include <QDirIterator>
#include <QFontDatabase>

extern void qml_register_types_Game();

void registerGameTypes()
{
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    qml_register_types_Game();
    QDirIterator it(QStringLiteral(":/fonts"), QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFontDatabase::addApplicationFont(it.next());
    }
}
