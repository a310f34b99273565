import QtQuick
import Game

// One player's vote row on the MLT vote screen (room play): pressing it
// votes for the player; once revealed it shows the share of votes.
Rectangle {
    id: root
    objectName: "voteRow_" + playerName
    // The row's entry of the game's playerRows.
    required property string playerName
    required property int playerID
    required property int votes
    required property real barTargetValue
    required property bool revealed
    required property bool isChecked
    signal voteRequested(int playerID)
    width: 880
    height: 150
    radius: 75
    color: Theme.surfaceRaised
    clip: true
    // The rows come in one after another; a row answers a press.
    opacity: entrance.progress
    transform: Translate { y: entrance.offset }
    scale: press.scale

    EntranceMotion { id: entrance; orderFromPlace: true; rise: 40 }
    PressResponse { id: press; pressed: voteArea.pressed }
    // The bar grows to its share when the votes are revealed.
    EasedValue { id: bar; target: root.revealed ? Math.min(1, root.barTargetValue) : 0; duration: Theme.slow; curve: EasedValue.OutCubic }

    Rectangle {
        height: parent.height
        width: bar.value > 0 ? Math.max(parent.height, parent.width * bar.value) : 0
        radius: parent.radius
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Theme.mltStart }
            GradientStop { position: 1; color: Theme.mltEnd }
        }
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
        color: "white"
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
    // The local player's own vote, ringed once the votes are revealed (the
    // name stays white: a coloured name on the bar would not read).
    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        color: "transparent"
        border.color: Theme.warning
        border.width: 8
        visible: root.revealed && root.isChecked
    }
    MouseArea {
        id: voteArea
        anchors.fill: parent
        enabled: !root.revealed
        onClicked: root.voteRequested(root.playerID)
    }
}
