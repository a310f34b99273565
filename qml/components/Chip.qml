import QtQuick
import Game

// A small rounded label (category name, status).
Rectangle {
    property alias text: label.text
    property color textColor: Theme.textPrimary
    implicitWidth: label.implicitWidth + 56
    implicitHeight: 72
    radius: height / 2
    color: Qt.rgba(1, 1, 1, 0.14)
    Text {
        id: label
        anchors.centerIn: parent
        font.family: Theme.bodyFont
        font.weight: Font.DemiBold
        font.pixelSize: Theme.smallSize
        color: parent.textColor
    }
}
