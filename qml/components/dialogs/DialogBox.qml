import QtQuick
import Game

// The ordinary dialog: a centred card over a dark backdrop, its sign on
// top, the message and up to two buttons. DialogManager creates it; a tap
// on the backdrop or the card closes a dialog that has no button, and such a
// dialog says so under its message.
Item {
    id: root
    objectName: "dialog"
    width: parent ? parent.width : Theme.canvasWidth
    height: parent ? parent.height : Theme.canvasHeight

    Rectangle {
        id: backdrop
        objectName: "dialogBackdrop"
        // To the window's edges, past the safe area.
        x: CanvasFrame.viewport.x
        y: CanvasFrame.viewport.y
        width: CanvasFrame.viewport.width
        height: CanvasFrame.viewport.height
        color: "black"
        opacity: 0
        MouseArea {
            anchors.fill: parent
            onClicked: dialog.BackdropTapped()
        }
    }

    Item {
        id: card
        objectName: "dialogCard"
        width: Theme.dialogWidth
        height: body.y + body.implicitHeight + Theme.gapLarge
        anchors.centerIn: parent
        anchors.verticalCenterOffset: 40
        transformOrigin: Item.Center

        Rectangle {
            x: 0
            y: 18
            width: parent.width
            height: parent.height
            radius: Theme.dialogRadius
            color: Qt.rgba(0, 0, 0, 0.35)
        }
        Rectangle {
            anchors.fill: parent
            radius: Theme.dialogRadius
            border.color: Theme.surfaceLine
            border.width: 2
            gradient: Gradient {
                GradientStop { position: 0; color: Theme.surfaceRaised }
                GradientStop { position: 1; color: Theme.surface }
            }
            // Taps on the card do not reach the backdrop; on a dialog without
            // buttons they close it as well.
            MouseArea { anchors.fill: parent; onClicked: dialog.BackdropTapped() }
        }

        DialogSign {
            id: sign
            objectName: "dialogSign"
            anchors.horizontalCenter: parent.horizontalCenter
            y: -height / 2
        }

        Column {
            id: body
            x: Theme.gapLarge
            y: sign.height / 2 + Theme.gapMedium
            width: parent.width - 2 * Theme.gapLarge
            spacing: Theme.gapMedium

            Text {
                id: message
                objectName: "dialogText"
                width: parent.width
                textFormat: Text.StyledText
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                font.family: Theme.bodyFont
                font.pixelSize: 46
                lineHeight: 1.15
                color: Theme.textPrimary
            }

            Text {
                id: closeHint
                objectName: "dialogCloseHint"
                visible: !option1.visible && !option2.visible
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                font.family: Theme.bodyFont
                font.weight: Font.Medium
                font.pixelSize: Theme.smallSize
                color: Theme.textMuted
                TextID { textId: "DIALOG_TAP_TO_CLOSE" }
            }

            Column {
                width: parent.width
                spacing: Theme.gapSmall
                topPadding: Theme.gapSmall

                PillButton {
                    id: option1
                    objectName: "dialogOption1"
                    width: parent.width
                    interactive: !dialog.locked
                    colorStart: Theme.nhieStart
                    colorEnd: Theme.nhieEnd
                    onClicked: dialog.PressOption(1)
                }
                PillButton {
                    id: option2
                    objectName: "dialogOption2"
                    width: parent.width
                    interactive: !dialog.locked
                    colorStart: Theme.surfaceLine
                    colorEnd: Theme.surfaceRaised
                    onClicked: dialog.PressOption(2)
                }
            }
        }
    }

    Dialog {
        id: dialog
        objectName: "dialogLogic"
        showHideAnimationDuration: Theme.normal
        card: card
        textUI: message
        sign: sign
        panel: backdrop
        option1: option1
        option2: option2
        option1TextUI: option1
        option2TextUI: option2
    }
}
