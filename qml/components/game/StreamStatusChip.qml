import QtQuick
import Game

// The host's chat link, at the head of the chat panel: a dot green when the
// channel is joined, amber while connecting, red while reconnecting, with a
// word while it is not joined. Hidden while no chat is read (the guests).
Row {
    id: root
    property StreamChat chat: null
    readonly property int status: chat ? chat.status : StreamChat.Off
    readonly property color tint: status === StreamChat.Joined ? Theme.success
                                : status === StreamChat.Connecting ? Theme.warning : Theme.error
    objectName: "streamStatus"
    visible: status !== StreamChat.Off
    spacing: 12
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: 24
        height: 24
        radius: 12
        color: root.tint
        border.color: Qt.rgba(1, 1, 1, 0.7)
        border.width: 2
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        visible: root.status !== StreamChat.Joined
        font.family: Theme.bodyFont
        font.weight: Font.DemiBold
        font.pixelSize: Theme.smallSize
        color: root.tint
        TextID {
            textId: root.status === StreamChat.Connecting ? "STREAM_CHAT_CONNECTING"
                                                               : "STREAM_CHAT_RECONNECTING"
        }
    }
}
