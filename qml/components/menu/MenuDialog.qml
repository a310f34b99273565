import QtQuick
import Game

// A menu dialog: a centred card over a dark backdrop with the message and
// up to two buttons. A dialog without buttons closes on a tap anywhere.
Item {
    id: root
    required property MenuDialogHandle dialog
    objectName: "menuDialog"
    z: 1000

    readonly property bool hasButtons: dialog.button1Text.length > 0 || dialog.button2Text.length > 0

    Rectangle {
        anchors.fill: parent
        color: "black"
        opacity: 0.9 * root.shown
    }
    MouseArea {
        anchors.fill: parent
        onClicked: if (!root.hasButtons) root.dialog.Press(0)
    }

    // Shown at once: a dialog must never depend on the animation clock to be seen.
    property real shown: 1

    Rectangle {
        id: card
        anchors.centerIn: parent
        width: Theme.dialogWidth
        height: content.height + 2 * Theme.gapLarge
        radius: Theme.dialogRadius
        color: Theme.surfaceRaised
        border.color: Theme.surfaceLine
        border.width: 2
        scale: 0.85 + 0.15 * root.shown
        opacity: root.shown

        Column {
            id: content
            anchors.centerIn: parent
            width: parent.width - 2 * Theme.gapLarge
            spacing: Theme.gapMedium

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 150; height: 150; radius: 75
                color: root.dialog.type === 3 ? Theme.error : Theme.warning
                Text {
                    anchors.centerIn: parent
                    font.family: Theme.headingFont
                    font.bold: true
                    font.pixelSize: root.dialog.type === 3 ? 56 : 84
                    color: "white"
                    text: root.dialog.type === 3 ? "18+" : "!"
                }
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                font.family: Theme.bodyFont
                font.weight: Font.DemiBold
                font.pixelSize: 46
                lineHeight: 1.15
                color: Theme.textPrimary
                text: root.dialog.text.replace(/\\n/g, "\n")
            }
            Column {
                width: parent.width
                spacing: Theme.gapSmall
                visible: root.hasButtons
                PillButton {
                    objectName: "dialogButton1"
                    width: parent.width
                    visible: root.dialog.button1Text.length > 0
                    text: root.dialog.button1Text
                    colorStart: Theme.nhieStart
                    colorEnd: Theme.nhieEnd
                    onClicked: root.dialog.Press(1)
                }
                PillButton {
                    objectName: "dialogButton2"
                    width: parent.width
                    visible: root.dialog.button2Text.length > 0
                    text: root.dialog.button2Text
                    onClicked: root.dialog.Press(2)
                }
            }
        }
    }
}
