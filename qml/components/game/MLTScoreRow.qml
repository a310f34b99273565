import QtQuick
import Game

// One player's vote row on the MLT vote screen (room play): pressing it
// votes for the player; once revealed it shows the share of votes.
Rectangle {
    id: root
    property string playerName: ""
    property int playerID: -1
    property int votes: 0
    property real barTargetValue: 0
    property bool revealed: false
    property bool isChecked: false
    property QtObject game: null
    signal voteRequested(int playerID)
    onVoteRequested: function(id) { if (game) game.AnswerButton(id); }
    width: 880
    height: 150
    radius: 75
    color: Theme.surfaceRaised
    clip: true

    Rectangle {
        height: parent.height
        width: root.revealed ? Math.max(parent.height, parent.width * Math.min(1, root.barTargetValue)) : 0
        radius: parent.radius
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Theme.mltStart }
            GradientStop { position: 1; color: Theme.mltEnd }
        }
        Behavior on width { NumberAnimation { duration: 400; easing.type: Easing.OutCubic } }
    }
    Text {
        anchors.left: parent.left
        anchors.leftMargin: 56
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - 260
        elide: Text.ElideRight
        text: root.playerName
        font.family: Theme.headingFont
        font.bold: true
        font.pixelSize: 50
        color: root.revealed && root.isChecked ? Theme.warning : "white"
    }
    Text {
        anchors.right: parent.right
        anchors.rightMargin: 56
        anchors.verticalCenter: parent.verticalCenter
        visible: root.revealed && root.votes > 0
        text: root.votes
        font.family: Theme.headingFont
        font.bold: true
        font.pixelSize: 56
        color: "white"
    }
    MouseArea {
        anchors.fill: parent
        enabled: !root.revealed
        onClicked: root.voteRequested(root.playerID)
    }
}
