import QtQuick
import Game

Item {
    id: root
    objectName: "EnterMultiplayerScene"
    width: 1080
    height: 1920

    PersistentSingletons {}

    Text {
        anchors.centerIn: parent
        text: "EnterMultiplayer"
        color: "white"
        font.pixelSize: 88
    }
}
