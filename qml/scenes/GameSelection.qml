import QtQuick
import Game

Item {
    id: root
    objectName: "GameSelectionScene"
    width: 1080
    height: 1920

    PersistentSingletons {}

    Text {
        anchors.centerIn: parent
        text: "GameSelection"
        color: "white"
        font.pixelSize: 88
    }
}
