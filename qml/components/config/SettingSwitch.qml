import QtQuick
import Game

// An on/off switch: a pill track with a sliding knob. `toggled` comes only
// from the player's tap, which slides the knob (ToggleSlide, on the device's
// frames); setting `checked` from code (opening the screen) shows at once
// and emits nothing but checkedChanged.
Item {
    id: root
    property bool checked: false
    property bool interactive: true
    property color fillStart: Theme.nhieStart
    property color fillEnd: Theme.nhieEnd
    signal toggled(bool checked)

    implicitWidth: 176
    implicitHeight: Theme.minTapSize
    scale: press.scale

    PressResponse { id: press; pressed: area.pressed }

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
            id: fill
            objectName: "switchOnImage"
            anchors.fill: parent
            radius: parent.radius
            opacity: root.checked ? 1 : 0
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: root.fillStart }
                GradientStop { position: 1; color: root.fillEnd }
            }
        }
        Rectangle {
            id: knob
            objectName: "switchKnob"
            width: track.height - 16
            height: width
            radius: width / 2
            y: 8
            x: root.checked ? track.width - width - 8 : 8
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

    ToggleSlide {
        id: slide
        toggleSlider: knob
        // The component's own field names: qmllint of Qt 6.4 takes any "on" +
        // capital for a signal handler (uncategorised), the engine binds the
        // property.
        // qmllint disable
        onImage: fill
        offPosition: Qt.point(8, 8)
        onPosition: Qt.point(track.width - knob.width - 8, 8)
        // qmllint enable
        lerpTime: Theme.quick
    }

    MouseArea {
        id: area
        anchors.fill: parent
        enabled: root.interactive
        onClicked: {
            root.checked = !root.checked
            slide.Slide(root.checked)
            root.toggled(root.checked)
        }
    }
}
