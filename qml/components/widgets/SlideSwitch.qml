import QtQuick
import Game

// An on/off switch whose knob slides (ToggleSlide) with the "on" fill fading in.
Item {
    id: root
    property bool checked: false
    property color fillStart: Theme.success
    property color fillEnd: "#1FA85A"
    signal toggled(bool checked)

    implicitWidth: 200
    implicitHeight: Theme.minTapSize
    width: implicitWidth
    height: implicitHeight

    // Sets the state without firing toggled (screens restoring settings).
    function setWithoutNotify(v) { checked = v; slide.Slide(v) }

    Rectangle {
        id: track
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: 96
        radius: height / 2
        color: Theme.surfaceLine

        Rectangle {
            id: onFill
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
            width: 80
            height: 80
            radius: 40
            y: 8
            x: root.checked ? track.width - width - 8 : 8
            color: "white"
            Rectangle { z: -1; x: 0; y: 5; width: parent.width; height: parent.height; radius: parent.radius; color: Qt.rgba(0, 0, 0, 0.25) }
        }
    }

    ToggleSlide {
        id: slide
        toggleSlider: knob
        // The component's own field names: qmllint of Qt 6.4 takes any "on" +
        // capital for a signal handler (uncategorised), the engine binds the
        // property.
        // qmllint disable
        onImage: onFill
        offPosition: Qt.point(8, 8)
        onPosition: Qt.point(track.width - knob.width - 8, 8)
        // qmllint enable
        lerpTime: Theme.quick
    }

    MouseArea {
        anchors.fill: parent
        onClicked: { root.checked = !root.checked; slide.Slide(root.checked); root.toggled(root.checked) }
    }
}
