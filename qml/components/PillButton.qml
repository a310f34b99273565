pragma ComponentBehavior: Bound
import QtQuick
import Game

// The primary button: a gradient pill with a soft shadow, a step darker and
// a little smaller while pressed, never smaller than the minimum tap target.
//
//   PillButton { text: "Jogar"; colorStart: Theme.nhieStart; colorEnd: Theme.nhieEnd; onClicked: ... }
Item {
    id: root

    property alias text: label.text
    property color colorStart: Theme.neutralStart
    property color colorEnd: Theme.neutralEnd
    property color textColor: Theme.textPrimary
    property int fontSize: Theme.buttonTextSize
    property string iconText: ""
    // A line icon drawn before the label (instead of iconText).
    property string iconSource: ""
    readonly property bool pressed: area.pressed
    property bool interactive: true

    signal clicked()

    implicitWidth: Math.max(Theme.minTapSize * 2, row.implicitWidth + height)
    implicitHeight: Theme.primaryButtonHeight
    height: Math.max(implicitHeight, Theme.minTapSize)
    TipShape.radius: height / 2
    opacity: enabled ? 1 : Theme.inactiveOpacity
    scale: press.scale

    PressResponse { id: press; pressed: area.pressed }

    // Soft shadow: a few widening, fading layers under the pill.
    Repeater {
        model: 4
        Rectangle {
            required property int index
            x: -index * 3
            y: 10 + index * 4
            width: root.width + index * 6
            height: root.height + index * 2
            radius: height / 2
            color: Qt.rgba(0, 0, 0, 0.16 - index * 0.035)
            visible: !root.pressed
        }
    }

    // The pill in the gradient look, its four states switched by
    // GradientSpritesStates: inactive while disabled, pressed a step darker.
    GradientImage {
        id: pill
        objectName: "pillLook"
        width: root.width
        height: root.height
        y: root.pressed ? 6 : 0
        radius: height / 2

        GradientSpritesStates {
            id: looks
            normalMaterial: GradientLook { color0: root.colorStart; color1: root.colorEnd; angle: 0 }
            selectedMaterial: GradientLook { color0: root.colorStart; color1: root.colorEnd; angle: 0 }
            pressedMaterial: GradientLook { color0: Theme.darker(root.colorStart); color1: Theme.darker(root.colorEnd); angle: 0 }
            inactiveMaterial: GradientLook { color0: Theme.inactiveSolid; color1: Theme.inactiveSolid }
            isInactive: !root.enabled
        }

        // Gloss on the upper half.
        Rectangle {
            x: parent.height * 0.25
            y: parent.height * 0.08
            width: parent.width - parent.height * 0.5
            height: parent.height * 0.36
            radius: height / 2
            color: Qt.rgba(1, 1, 1, root.pressed ? 0.04 : 0.08)
        }

        Row {
            id: row
            anchors.centerIn: parent
            spacing: 20
            Image {
                visible: root.iconSource.length > 0
                width: root.fontSize
                height: root.fontSize
                sourceSize.width: root.fontSize
                sourceSize.height: root.fontSize
                source: root.iconSource
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                visible: root.iconText.length > 0
                text: root.iconText
                font.pixelSize: root.fontSize
                color: root.textColor
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: label
                font.family: Theme.headingFont
                font.bold: true
                font.pixelSize: root.fontSize
                color: root.textColor
                anchors.verticalCenter: parent.verticalCenter
                style: Text.Raised
                styleColor: Qt.rgba(0, 0, 0, 0.18)
            }
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        enabled: root.enabled && root.interactive
        onPressedChanged: looks.SetPressed(pressed)
        onClicked: root.clicked()
    }
}
