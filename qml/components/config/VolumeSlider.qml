import QtQuick
import Game

// A 0..1 slider with a gradient fill. `moved` comes only from the player's
// drag; `released` once the finger lifts.
Item {
    id: root
    property real value: 1
    property bool interactive: true
    signal moved(real value)
    signal released()

    implicitHeight: Theme.minTapSize
    implicitWidth: 600

    Rectangle {
        id: track
        anchors.verticalCenter: parent.verticalCenter
        x: knob.width / 2
        width: parent.width - knob.width
        height: 28
        radius: height / 2
        color: Theme.surface
        border.color: Theme.surfaceLine
        border.width: 2
        Rectangle {
            height: parent.height
            width: Math.max(height, parent.width * root.value)
            radius: height / 2
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Theme.mltStart }
                GradientStop { position: 1; color: Theme.mltEnd }
            }
        }
    }
    Rectangle {
        id: knob
        width: 84
        height: 84
        radius: 42
        anchors.verticalCenter: parent.verticalCenter
        x: track.width * root.value
        color: "white"
        border.color: Theme.mltEnd
        border.width: 6
    }
    MouseArea {
        anchors.fill: parent
        enabled: root.interactive
        function setFrom(mx) {
            root.value = Math.max(0, Math.min(1, (mx - track.x) / track.width))
            root.moved(root.value)
        }
        onPressed: (mouse) => setFrom(mouse.x)
        onPositionChanged: (mouse) => { if (pressed) setFrom(mouse.x) }
        onReleased: root.released()
    }
}
