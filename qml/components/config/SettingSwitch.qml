import QtQuick
import Game

// An on/off switch: a pill track with a sliding knob. `toggled` comes only
// from the player's tap; setting `checked` from code emits nothing but
// checkedChanged.
Item {
    id: root
    property bool checked: false
    property bool interactive: true
    property color fillStart: Theme.nhieStart
    property color fillEnd: Theme.nhieEnd
    signal toggled(bool checked)
    // Only a tap animates; values set from code (opening the screen) show at once.
    property bool animate: false

    implicitWidth: 176
    implicitHeight: Theme.minTapSize

    Rectangle {
        id: track
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: 92
        radius: height / 2
        color: Theme.surface
        border.color: Theme.surfaceLine
        border.width: 3
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            opacity: root.checked ? 1 : 0
            Behavior on opacity { enabled: root.animate; NumberAnimation { duration: 160 } }
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: root.fillStart }
                GradientStop { position: 1; color: root.fillEnd }
            }
        }
        Rectangle {
            id: knob
            width: track.height - 16
            height: width
            radius: width / 2
            y: 8
            x: root.checked ? track.width - width - 8 : 8
            Behavior on x { enabled: root.animate; NumberAnimation { duration: 160; easing.type: Easing.OutQuad } }
            color: "white"
            Rectangle {
                z: -1
                anchors.fill: parent
                anchors.topMargin: 5
                anchors.bottomMargin: -5
                radius: width / 2
                color: Qt.rgba(0, 0, 0, 0.25)
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        enabled: root.interactive
        onClicked: {
            root.animate = true
            root.checked = !root.checked
            root.toggled(root.checked)
        }
    }
}
