import QtQuick
import Game

// The round badge on top of a dialog: the sign picture in white on the sign
// colour, with a soft ring.
Item {
    id: root
    property url source
    property color color: Theme.warning
    width: 200
    height: 200

    Rectangle {
        anchors.centerIn: parent
        width: parent.width + 28
        height: width
        radius: width / 2
        color: Qt.rgba(root.color.r, root.color.g, root.color.b, 0.28)
    }
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.lighter(root.color, 1.18) }
            GradientStop { position: 1; color: Qt.darker(root.color, 1.15) }
        }
        border.color: Theme.surface
        border.width: 10
    }
    Image {
        anchors.centerIn: parent
        width: parent.width * 0.52
        height: width
        sourceSize.width: Math.round(width); sourceSize.height: Math.round(height)
        source: root.source
        smooth: true
    }
}
