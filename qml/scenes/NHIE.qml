import QtQuick
import Game

Item {
    id: root
    objectName: "NHIEScene"
    width: 1080
    height: 1920

    PersistentSingletons {}

    Text {
        anchors.centerIn: parent
        text: "NHIE"
        color: "white"
        font.pixelSize: 88
    }
}
