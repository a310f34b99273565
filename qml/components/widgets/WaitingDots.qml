import QtQuick
import Game

// Three dots breathing in turn ("waiting for the others").
Row {
    id: root
    property color color: Theme.textPrimary
    property real dotSize: 28
    spacing: dotSize * 0.6

    Rectangle { id: d1; width: root.dotSize; height: width; radius: width / 2; color: root.color }
    Rectangle { id: d2; width: root.dotSize; height: width; radius: width / 2; color: root.color }
    Rectangle { id: d3; width: root.dotSize; height: width; radius: width / 2; color: root.color }

    ThreeDots {
        dots: [d1, d2, d3]
        sequenceTime: 0.3
        sequence: [Qt.vector3d(1, 0.3, 0.3), Qt.vector3d(0.3, 1, 0.3), Qt.vector3d(0.3, 0.3, 1), Qt.vector3d(0.3, 0.3, 0.3)]
    }
}
