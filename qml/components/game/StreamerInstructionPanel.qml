pragma ComponentBehavior: Bound
import QtQuick
import Game

// Tells the audience of a stream how to vote in MLT: "#" and a player's
// name, with the room's players as the commands to copy.
Rectangle {
    id: root
    property var rows: null
    implicitWidth: 952
    implicitHeight: column.implicitHeight + 32
    radius: 54
    // The host's chat link leads the panel.
    property StreamChat chat: null
    color: Theme.surface
    border.color: Theme.neutralStart
    border.width: 3

    Column {
        id: column
        anchors.centerIn: parent
        width: parent.width - 64
        spacing: 12
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12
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
                TextID { textId: "STREAM_MLT_HINT" }
            }
        }
        Flow {
            width: parent.width
            spacing: 12
            Repeater {
                model: root.rows
                Rectangle {
                    id: tag
                    required property string playerName
                    width: Math.min(column.width, tagText.implicitWidth + 40)
                    height: 60
                    radius: 30
                    color: Theme.mltEnd
                    Text {
                        id: tagText
                        anchors.centerIn: parent
                        width: Math.min(implicitWidth, column.width - 40)
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        text: "#" + tag.playerName
                        font.family: Theme.headingFont
                        font.bold: true
                        font.pixelSize: 34
                        color: "white"
                    }
                }
            }
        }
    }
}
