import QtQuick
import Game

// A raised rounded panel on the night background.
Rectangle {
    id: root
    default property alias content: inner.data
    property int padding: Theme.gapMedium
    radius: Theme.dialogRadius
    color: Theme.surface
    border.color: Theme.surfaceLine
    border.width: 2

    Rectangle {
        z: -1
        x: 0
        y: 14
        width: parent.width
        height: parent.height
        radius: root.radius
        color: Qt.rgba(0, 0, 0, 0.25)
    }
    Item {
        id: inner
        anchors.fill: parent
        anchors.margins: root.padding
    }
}
