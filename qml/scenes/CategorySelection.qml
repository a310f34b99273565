import QtQuick
import Game

Item {
    id: root
    objectName: "CategorySelectionScene"
    width: 1080
    height: 1920

    PersistentSingletons {}

    Text {
        anchors.centerIn: parent
        text: "CategorySelection"
        color: "white"
        font.pixelSize: 88
    }
}
