pragma ComponentBehavior: Bound
import QtQuick
import Game

// Three dots that bob in turn while something loads.
Row {
    spacing: 22
    Repeater {
        model: 3
        Rectangle {
            id: dot
            required property int index
            width: 30
            height: 30
            radius: 15
            color: index === 1 ? Theme.nhieEnd : Theme.nhieStart
            SequentialAnimation on y {
                loops: Animation.Infinite
                PauseAnimation { duration: dot.index * 140 }
                NumberAnimation { from: 0; to: -22; duration: 260; easing.type: Easing.OutQuad }
                NumberAnimation { from: -22; to: 0; duration: 260; easing.type: Easing.InQuad }
                PauseAnimation { duration: (2 - dot.index) * 140 + 200 }
            }
        }
    }
}
