import QtQuick
import Game

// One player's answer on the NHIE answer screen (room play). answerState:
// 0 waiting, 1 answer 0 ("I have"), 2 answer 1 ("I never").
Rectangle {
    id: root
    property string playerName: ""
    property int answerState: 0
    width: 880
    height: 150
    radius: 75
    color: Theme.surfaceRaised

    Text {
        anchors.left: parent.left
        anchors.leftMargin: 56
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - 420
        elide: Text.ElideRight
        text: root.playerName
        font.family: Theme.headingFont
        font.bold: true
        font.pixelSize: 50
        color: "white"
    }
    Rectangle {
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.verticalCenter: parent.verticalCenter
        width: 320
        height: 102
        radius: 51
        color: root.answerState === 1 ? Theme.success : root.answerState === 2 ? Theme.error : Qt.rgba(1, 1, 1, 0.12)
        Text {
            anchors.centerIn: parent
            font.family: Theme.headingFont
            font.bold: true
            font.pixelSize: 40
            color: "white"
            TextID { textId: root.answerState === 1 ? "NHIE_ANSWER_HAVE" : root.answerState === 2 ? "NHIE_ANSWER_NEVER" : "GAME_WAITING" }
        }
    }
}
