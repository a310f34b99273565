import QtQuick
import Game

// A highlight layer of a tutorial step: it sits on the highlighted element
// (the step's overlay leaves a hole there, so the element itself shows
// undimmed) and rings it.
Item {
    id: root
    objectName: "ftueHighlight"
    property Item sourceItem: null
    property real padding: 16

    Rectangle {
        id: ring
        anchors.fill: parent
        anchors.margins: -root.padding
        radius: Math.min(40, Math.min(width, height) / 2)
        color: "transparent"
        border.width: 6
        border.color: Theme.warning
        SequentialAnimation on opacity {
            loops: Animation.Infinite
            NumberAnimation { from: 1; to: 0.45; duration: 700; easing.type: Easing.InOutSine }
            NumberAnimation { from: 0.45; to: 1; duration: 700; easing.type: Easing.InOutSine }
        }
    }
}
