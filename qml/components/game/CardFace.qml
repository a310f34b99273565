import QtQuick
import Game

// One face of the question card. The card logic moves it through
// anchoredPosition (offset from rest), position3d (z < 0 recedes) and
// eulerAngles (degrees; `restAngle` is the y angle at which the face looks
// at the player).
Item {
    id: root

    property point anchoredPosition: Qt.point(0, 0)
    property vector3d position3d: Qt.vector3d(0, 0, 0)
    property vector3d eulerAngles: Qt.vector3d(0, restAngle, 0)
    property real restAngle: 0
    // Perspective depth of the turn, in canvas units.
    readonly property real depth: 2400

    x: anchoredPosition.x
    y: anchoredPosition.y
    width: Theme.cardWidth
    height: Theme.cardHeight

    transform: [
        Rotation {
            origin.x: root.width / 2
            origin.y: root.height / 2
            axis { x: 0; y: 0; z: 1 }
            angle: root.eulerAngles.z
        },
        Rotation {
            origin.x: root.width / 2
            origin.y: root.height / 2
            axis { x: 0; y: 1; z: 0 }
            angle: root.eulerAngles.y - root.restAngle
        },
        Scale {
            origin.x: root.width / 2
            origin.y: root.height / 2
            readonly property real s: root.depth / (root.depth - root.position3d.z)
            xScale: s
            yScale: s
        }
    ]
}
