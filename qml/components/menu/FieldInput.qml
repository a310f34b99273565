import QtQuick
import Game

// A labelled text box of the entry screen: label above, a rounded field with
// a hint while empty. `edited` fires only for what the player types, never
// when the screen fills the box.
Column {
    id: root
    property string labelId
    property string hintId
    property alias text: input.text
    property alias input: input
    property int maximumLength: 64
    signal edited(string text)

    width: parent ? parent.width : Theme.canvasWidth
    spacing: Theme.gapSmall / 2

    Text {
        x: Theme.gapSmall
        font.family: Theme.bodyFont
        font.weight: Font.DemiBold
        font.pixelSize: Theme.smallSize
        color: Theme.textSecondary
        TextID { textId: root.labelId }
    }
    Rectangle {
        width: root.width
        height: Theme.minTapSize
        radius: height / 2
        color: Qt.rgba(1, 1, 1, input.activeFocus ? 0.16 : 0.1)
        border.width: 3
        border.color: input.activeFocus ? Theme.nhieStart : Qt.rgba(1, 1, 1, 0.22)

        TextInput {
            id: input
            objectName: root.objectName + "Input"
            anchors.fill: parent
            anchors.leftMargin: Theme.gapLarge
            anchors.rightMargin: Theme.gapLarge
            verticalAlignment: TextInput.AlignVCenter
            font.family: Theme.bodyFont
            font.pixelSize: Theme.bodySize
            color: Theme.textPrimary
            selectionColor: Theme.nhieStart
            clip: true
            maximumLength: root.maximumLength
            onTextEdited: root.edited(text)
        }
        Text {
            anchors.fill: input
            verticalAlignment: Text.AlignVCenter
            visible: input.text.length === 0
            font.family: Theme.bodyFont
            font.pixelSize: Theme.bodySize
            color: Theme.textMuted
            elide: Text.ElideRight
            TextID { textId: root.hintId }
        }
    }
}
