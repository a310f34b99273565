import QtQuick
import Game

Item {
    id: root
    objectName: "MLTScene"
    width: 1080
    height: 1920

    PersistentSingletons {}

    Text {
        anchors.centerIn: parent
        text: "MLT"
        color: "white"
        font.pixelSize: 88
    }
}
