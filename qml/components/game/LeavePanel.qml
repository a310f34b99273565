import QtQuick
import Game

// Asks before leaving the game; "leave" goes home.
Item {
    id: root
    objectName: "leaveDialog"
    signal leaveRequested()
    visible: false
    anchors.fill: parent

    function open() { visible = true; card.scale = 0.85; popIn.restart(); }
    function close() { visible = false; }

    Rectangle {
        anchors.fill: parent
        color: Theme.backdrop
        MouseArea { anchors.fill: parent; onClicked: root.close() }
    }

    Rectangle {
        id: card
        anchors.centerIn: parent
        width: Theme.dialogWidth
        height: content.implicitHeight + 2 * Theme.gapLarge
        radius: Theme.dialogRadius
        color: Theme.surface
        border.color: Theme.surfaceLine
        border.width: 3
        MouseArea { anchors.fill: parent }
        NumberAnimation on scale { id: popIn; to: 1; duration: 220; easing.type: Easing.OutBack; running: false }

        Column {
            id: content
            anchors.centerIn: parent
            width: parent.width - 2 * Theme.gapLarge
            spacing: Theme.gapMedium

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 150; height: 150; radius: 75
                gradient: Gradient {
                    GradientStop { position: 0; color: Theme.nhieStart }
                    GradientStop { position: 1; color: Theme.nhieEnd }
                }
                Text {
                    anchors.centerIn: parent
                    text: "?"
                    font.family: Theme.headingFont
                    font.bold: true
                    font.pixelSize: 96
                    color: "white"
                }
            }
            Title {
                width: parent.width
                font.pixelSize: Theme.headingSize
                TextID { textId: "GAME_LEAVE_TITLE" }
            }
            BodyText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                TextID { textId: "GAME_LEAVE_TEXT" }
            }
            Item { width: 1; height: Theme.gapSmall }
            PillButton {
                objectName: "leaveConfirm"
                width: parent.width
                height: Theme.primaryButtonHeight
                colorStart: Theme.nhieStart
                colorEnd: Theme.nhieEnd
                TextID { textId: "GAME_LEAVE_CONFIRM" }
                onClicked: { root.close(); root.leaveRequested(); }
            }
            PillButton {
                objectName: "leaveCancel"
                width: parent.width
                height: Theme.primaryButtonHeight
                TextID { textId: "GAME_LEAVE_STAY" }
                onClicked: root.close()
            }
        }
    }
}
