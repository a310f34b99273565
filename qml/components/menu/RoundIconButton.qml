import QtQuick
import Game

// A round icon control (back, settings, info) at the minimum tap size.
Item {
    id: root
    property url icon
    property real iconScale: 0.5
    property color fill: Qt.rgba(1, 1, 1, 0.12)
    signal clicked()

    width: Theme.minTapSize
    height: Theme.minTapSize
    TipShape.radius: Math.min(width, height) / 2

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: area.pressed ? Qt.rgba(1, 1, 1, 0.22) : root.fill
        border.color: Qt.rgba(1, 1, 1, 0.18)
        border.width: 2
        scale: press.scale
        PressResponse { id: press; pressed: area.pressed }
        Image {
            anchors.centerIn: parent
            width: root.width * root.iconScale
            height: width
            sourceSize.width: Math.round(width); sourceSize.height: Math.round(height)
            source: root.icon
            smooth: true
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: root.clicked()
    }
}
