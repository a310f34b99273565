pragma ComponentBehavior: Bound
import QtQuick
import Game

// A loading ring turning at a steady speed.
Item {
    id: root
    property real size: 120
    property color color: Theme.textPrimary
    property real speed: 270
    width: size
    height: size

    Repeater {
        model: 8
        Rectangle {
            required property int index
            width: root.size * 0.16
            height: width
            radius: width / 2
            color: root.color
            opacity: 0.2 + 0.8 * (index / 7)
            x: root.size / 2 + Math.cos(index * Math.PI / 4) * root.size * 0.4 - width / 2
            y: root.size / 2 + Math.sin(index * Math.PI / 4) * root.size * 0.4 - height / 2
        }
    }
    Rotate { speed: root.speed }
}
