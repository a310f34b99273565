import QtQuick
import Game

// What both game scenes show over the shared background: the top bar with
// the back control and the game's name, the question card, the hint under
// it, the room-play controls (answer buttons, round timer, next-card button,
// wait notice) and the answer screen. The scene adds its game logic and its
// back action (a BackButton asking through the dialog host) and binds them
// to these parts.
Item {
    id: root

    property color accentStart: Theme.nhieStart
    property color accentEnd: Theme.nhieEnd
    property string gameNameTextId: ""
    property bool cardDealt: false
    property string hintTextId: "GAME_TAP_HINT"
    property string startHintTextId: "GAME_TAP_TO_START"
    default property alias answerControls: answerButtons.data
    property alias card: cardView
    property alias roundTimer: timerBar.timer
    property alias answerQuestion: answerQuestionText
    property alias answerRows: rows
    property alias answerScreen: answerScreen
    property alias answerPanel: answerBackdrop
    property alias answerTransform: answerMover
    property alias answerFooter: answerFooter.data
    property alias onlineAnswersButtons: answerButtons
    property alias nextCardButton: nextCard
    property alias waitForHost: waitHost
    property alias backControl: back
    property alias hintItem: hint

    signal backRequested()
    signal nextCardRequested()

    width: parent ? parent.width : Theme.canvasWidth
    height: parent ? parent.height : Theme.canvasHeight

    // Top bar.
    Item {
        id: topBar
        x: Theme.margin
        y: Theme.margin
        width: parent.width - 2 * Theme.margin
        height: Theme.minTapSize

        Rectangle {
            id: back
            objectName: "backControl"
            width: Theme.minTapSize
            height: Theme.minTapSize
            radius: width / 2
            color: backArea.pressed ? Qt.rgba(1, 1, 1, 0.22) : Qt.rgba(1, 1, 1, 0.12)
            border.color: Qt.rgba(1, 1, 1, 0.25)
            border.width: 3
            scale: backPress.scale
            PressResponse { id: backPress; pressed: backArea.pressed }
            // A drawn chevron, so it does not depend on a font's glyphs.
            Item {
                anchors.centerIn: parent
                width: 44; height: 60
                Rectangle {
                    width: 40; height: 10; radius: 5; color: "white"
                    x: 4; y: 12
                    rotation: -45
                }
                Rectangle {
                    width: 40; height: 10; radius: 5; color: "white"
                    x: 4; y: 38
                    rotation: 45
                }
            }
            MouseArea {
                id: backArea
                anchors.fill: parent
                onClicked: { UISounds.play(AudioManager.Click); root.backRequested(); }
            }
        }

        Rectangle {
            objectName: "gameNameChip"
            anchors.centerIn: parent
            height: 112
            // Centred, it keeps clear of the back control on both sides; a
            // long name shrinks to fit.
            readonly property real room: parent.width - 2 * (back.width + Theme.gapSmall)
            width: Math.min(gameName.implicitWidth + 96, room)
            radius: height / 2
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: root.accentStart }
                GradientStop { position: 1; color: root.accentEnd }
            }
            Text {
                id: gameName
                objectName: "gameNameText"
                anchors.centerIn: parent
                width: parent.width - 64
                horizontalAlignment: Text.AlignHCenter
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 40
                font.family: Theme.headingFont
                font.bold: true
                font.pixelSize: 56
                color: "white"
                TextID { textId: root.gameNameTextId }
            }
        }
    }

    RoundTimerBar {
        id: timerBar
        objectName: "roundTimerBar"
        anchors.horizontalCenter: parent.horizontalCenter
        y: topBar.y + topBar.height + Theme.gapMedium
        visible: false
        nextButton: nextCard
    }

    QuestionCardView {
        id: cardView
        objectName: "card"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 300
        // A tall phone gives most of its extra height to the card; the host
        // in a room keeps a row for the next-card button under the answers.
        height: Theme.cardHeight - (nextCard.visible ? 100 : 0) + Math.max(0, root.height - Theme.canvasHeight) * 0.7
        accentStart: root.accentStart
        accentEnd: root.accentEnd
        backTitle: gameName.text
    }

    // Under the card: the single-device hint, or the room controls.
    Text {
        id: hint
        objectName: "hint"
        anchors.horizontalCenter: parent.horizontalCenter
        y: cardView.y + cardView.height + 90
        width: parent.width - 2 * Theme.margin
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        font.family: Theme.bodyFont
        font.pixelSize: Theme.bodySize
        color: Theme.textSecondary
        visible: !answerButtons.visible
        TextID { textId: root.cardDealt ? root.hintTextId : root.startHintTextId }
    }

    Row {
        id: answerButtons
        objectName: "onlineAnswersButtons"
        anchors.horizontalCenter: parent.horizontalCenter
        y: cardView.y + cardView.height + Theme.gapMedium
        spacing: Theme.gapMedium
        visible: false
    }

    // Shown to everyone but the host; it only has something to say in a
    // room.
    Item {
        id: waitHost
        objectName: "waitForHost"
        anchors.horizontalCenter: parent.horizontalCenter
        y: parent.height - Theme.margin - height
        width: waitText.implicitWidth
        height: waitText.implicitHeight
        visible: false
        Text {
            id: waitText
            visible: !GameOptionsData.singlePlayer
            font.family: Theme.bodyFont
            font.pixelSize: Theme.smallSize
            color: Theme.textMuted
            TextID { textId: "GAME_WAIT_HOST" }
        }
    }

    // The answer screen (room play): slides down over everything.
    Item {
        id: answerScreen
        objectName: "answerScreen"
        anchors.fill: parent
        visible: false
        // Over what a scene adds on the table (z 1), under the next-card
        // button.
        z: 3

        Rectangle {
            id: answerBackdrop
            anchors.fill: parent
            color: "black"
            opacity: 0
            MouseArea { anchors.fill: parent }
        }
        Item {
            id: answerMover
            width: parent.width
            height: parent.height

            Text {
                id: answerQuestionText
                objectName: "answerQuestion"
                x: Theme.margin
                y: 260
                width: parent.width - 2 * Theme.margin
                height: 360
                font.family: Theme.bodyFont
                font.bold: true
                font.pixelSize: 60
                minimumPixelSize: 40
                fontSizeMode: Text.Fit
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: "white"
            }
            Column {
                id: rows
                objectName: "playerAnswerContent"
                anchors.horizontalCenter: parent.horizontalCenter
                y: 680
                spacing: Theme.gapSmall
            }
            Item {
                id: answerFooter
                anchors.horizontalCenter: parent.horizontalCenter
                y: parent.height - Theme.margin - Theme.primaryButtonHeight
                width: parent.width - 2 * Theme.margin
                height: Theme.primaryButtonHeight
            }
        }
    }

    PillButton {
        id: nextCard
        objectName: "onlineNextCardButton"
        anchors.horizontalCenter: parent.horizontalCenter
        y: parent.height - Theme.margin - height
        width: 700
        visible: false
        enabled: false
        z: 5
        colorStart: root.accentStart
        colorEnd: root.accentEnd
        TextID { textId: "GAME_NEXT_CARD" }
        onClicked: root.nextCardRequested()
    }
}
