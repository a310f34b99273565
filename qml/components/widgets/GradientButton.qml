import QtQuick
import Game

// A button in the gradient look with its four states.
GradientImage {
    id: root
    property alias text: label.text
    property alias states: looks
    property GradientLook normalLook: GradientLook { color0: Theme.nhieStart; color1: Theme.nhieEnd; angle: 0 }
    property GradientLook selectedLook: GradientLook { color0: "#FFFFFF"; color1: "#FFD6EA"; angle: 0 }
    property GradientLook pressedLook: GradientLook { color0: Qt.darker(Theme.nhieStart, 1.25); color1: Qt.darker(Theme.nhieEnd, 1.25); angle: 0 }
    property GradientLook inactiveLook: GradientLook { color0: Theme.inactiveSolid; color1: Theme.inactiveSolid }
    property color textColor: Theme.textPrimary
    signal clicked()

    width: 600
    height: Theme.primaryButtonHeight
    radius: height / 2

    GradientSpritesStates {
        id: looks
        normalMaterial: root.normalLook
        selectedMaterial: root.selectedLook
        pressedMaterial: root.pressedLook
        inactiveMaterial: root.inactiveLook
    }
    Text {
        id: label
        anchors.centerIn: parent
        font.family: Theme.headingFont
        font.bold: true
        font.pixelSize: Theme.buttonTextSize
        color: root.textColor
    }
    MouseArea {
        anchors.fill: parent
        enabled: !looks.isInactive
        onPressed: looks.SetPressed(true)
        onReleased: looks.SetPressed(false)
        onCanceled: looks.SetPressed(false)
        onClicked: root.clicked()
    }
}
