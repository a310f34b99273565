import QtQuick
import Game

// The audience row of the NHIE answer screen: the chat's "I have" and
// "I never" counts of the round and a bar of the two shares, drawn from the
// game's audience. The bar's red part is the share of "I never" answers; it
// rests at one half until the chat votes.
Rectangle {
    id: root
    objectName: score ? "audienceRow" : ""
    property NHIEStreamScoreUI score: null
    width: 880
    height: 196
    radius: 56
    color: Theme.surfaceRaised
    border.color: Theme.neutralStart
    border.width: 4

    // A speech bubble: the chat.
    Item {
        id: bubble
        x: 44
        y: 30
        width: 76
        height: 66
        Rectangle {
            width: parent.width
            height: 54
            radius: 18
            color: Theme.neutralStart
        }
        Rectangle {
            x: 14
            y: 40
            width: 22
            height: 22
            rotation: 45
            color: Theme.neutralStart
        }
        Row {
            x: 16
            y: 22
            spacing: 8
            Repeater {
                model: 3
                Rectangle { width: 10; height: 10; radius: 5; color: "white" }
            }
        }
    }
    Text {
        anchors.left: bubble.right
        anchors.leftMargin: 24
        anchors.verticalCenter: bubble.verticalCenter
        anchors.verticalCenterOffset: -6
        width: parent.width - 560
        elide: Text.ElideRight
        font.family: Theme.headingFont
        font.bold: true
        font.pixelSize: 46
        color: "white"
        TextID { textId: "STREAM_AUDIENCE" }
    }

    // The two counts, each with its answer's mark and colour.
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 32
        y: 22
        spacing: 16
        Repeater {
            model: [
                { mark: "✓", tint: Theme.success, count: root.score ? root.score.haveNumber : "0", name: "audienceHave" },
                { mark: "✗", tint: Theme.error, count: root.score ? root.score.neverNumber : "0", name: "audienceNever" }
            ]
            Rectangle {
                id: countChip
                required property var modelData
                objectName: modelData.name
                width: 168
                height: 84
                radius: 42
                color: modelData.tint
                Text {
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    text: countChip.modelData.mark + " " + countChip.modelData.count
                    font.family: Theme.headingFont
                    font.bold: true
                    font.pixelSize: 42
                    color: "white"
                }
            }
        }
    }

    // The bar: green "I have" from the left, red "I never" from the right.
    Rectangle {
        id: track
        objectName: "audienceBar"
        x: 44
        y: parent.height - 36 - height
        width: parent.width - 88
        height: 36
        radius: height / 2
        color: Theme.success
        clip: true
        Rectangle {
            objectName: "audienceBarFill"
            anchors.right: parent.right
            height: parent.height
            width: parent.width * Math.max(0, Math.min(1, root.score ? root.score.fill : 0.5))
            color: Theme.error
        }
        // The middle mark, so one half reads as "no lead".
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 4
            height: parent.height
            color: Qt.rgba(1, 1, 1, 0.6)
        }
    }
}
