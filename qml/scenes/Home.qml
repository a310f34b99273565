import QtQuick
import Game

Item {
    id: root
    objectName: "HomeScene"
    width: 1080
    height: 1920

    PersistentSingletons {}

    Text {
        anchors.centerIn: parent
        text: "Home"
        color: "white"
        font.pixelSize: 88
    }
}
