import QtQuick
import Game

// Opens the settings screen over the home screen. The panel is built on the
// first open only, so it costs nothing at start-up.
Item {
    id: root
    anchors.fill: parent
    z: 100

    function open() {
        loader.active = true
        const settings = loader.item as ConfigUI
        if (settings) {
            settings.open()
        }
    }

    Loader {
        id: loader
        objectName: "settingsLoader"
        anchors.fill: parent
        active: false
        source: "qrc:/Game/qml/components/ConfigUI.qml"
    }
}
