import QtQuick
import Game

// One entry of the NHIE answer screen's list: a player's answer row, or the
// audience's row (the entry the game marks as streamPlayer), which shows
// the game's audience counts.
Item {
    id: root
    required property bool streamPlayer
    required property string playerName
    required property string answerTextId
    required property color answerColor
    property NHIEStreamScoreUI audience: null
    width: streamPlayer ? audienceRow.width : playerRow.width
    height: streamPlayer ? audienceRow.height : playerRow.height
    // The rows come in one after another.
    opacity: entrance.progress
    transform: Translate { y: entrance.offset }

    EntranceMotion { id: entrance; orderFromPlace: true; rise: 40 }

    NHIEScoreRow {
        id: playerRow
        visible: !root.streamPlayer
        playerName: root.playerName
        answerTextId: root.answerTextId
        answerColor: root.answerColor
    }
    NHIEStreamScoreRow {
        id: audienceRow
        visible: root.streamPlayer
        score: root.streamPlayer ? root.audience : null
    }
}
