import QtQuick
import Game

// One player's answer on the NHIE answer screen (room play): the row's
// entry of the game's playerRows, its answer's look chosen by the game.
Rectangle {
    id: root
    objectName: "answerRow_" + playerName
    required property string playerName
    required property string answerTextId
    required property color answerColor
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
        color: root.answerColor
        Text {
            anchors.centerIn: parent
            font.family: Theme.headingFont
            font.bold: true
            font.pixelSize: 40
            color: "white"
            TextID { textId: root.answerTextId }
        }
    }
}
