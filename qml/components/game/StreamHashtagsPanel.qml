import QtQuick
import Game

// Tells the audience of a stream the two chat commands of NHIE.
Rectangle {
    id: root
    implicitWidth: content.implicitWidth + 64
    implicitHeight: 92
    radius: height / 2
    // The host's chat link leads the panel.
    property StreamChat chat: null
    color: Theme.surface
    border.color: Theme.neutralStart
    border.width: 3

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 18
        StreamStatusChip {
            anchors.verticalCenter: parent.verticalCenter
            chat: root.chat
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            font.family: Theme.bodyFont
            font.weight: Font.DemiBold
            font.pixelSize: Theme.smallSize
            color: Theme.textSecondary
            TextID { textId: "STREAM_NHIE_HINT" }
        }
        Repeater {
            model: [
                { command: "#euja", tint: Theme.success, textId: "NHIE_ANSWER_HAVE" },
                { command: "#eununca", tint: Theme.error, textId: "NHIE_ANSWER_NEVER" }
            ]
            Rectangle {
                id: command
                required property var modelData
                anchors.verticalCenter: parent.verticalCenter
                width: commandText.implicitWidth + 44
                height: 62
                radius: 31
                color: modelData.tint
                Text {
                    id: commandText
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    text: command.modelData.command
                    font.family: Theme.headingFont
                    font.bold: true
                    font.pixelSize: Theme.smallSize
                    color: "white"
                }
            }
        }
    }
}
