pragma ComponentBehavior: Bound
import QtQuick
import Game
import "../components/room"

// The never-have-I-ever game scene.
Item {
    id: root
    readonly property alias game: game
    objectName: "NHIEScene"
    // The screen fades in over the persistent background when it opens
    // (the scene itself is replaced at once, in its place).
    opacity: entrance.progress
    EntranceMotion { id: entrance; objectName: "sceneEntrance"; duration: Theme.normal }
    width: 1080
    height: 1920
    focus: true

    PersistentSingletons {}
    PlayersWindow {}

    GameSceneLayout {
        id: layout
        anchors.fill: parent
        accentStart: Theme.nhieStart
        accentEnd: Theme.nhieEnd
        gameNameTextId: GameOptionsData.currentGame ? GameOptionsData.currentGame.nameTextId : "NHIE_NAME"
        cardDealt: game.currentCard > 0
        onBackRequested: backButton.CallBackButton()
        onNextCardRequested: game.CallNextQuestion()

        PillButton {
            objectName: "answerHave"
            width: 440
            colorStart: Theme.successDeep
            colorEnd: Qt.darker(Theme.successDeep, 1.25)
            iconText: "✓"
            // An answer counts once the card has finished turning.
            enabled: !game.animating && game.currentCard > 0
            TextID { textId: "NHIE_ANSWER_HAVE" }
            onClicked: game.AnswerButton(0)
        }
        PillButton {
            objectName: "answerNever"
            width: 440
            colorStart: Theme.errorDeep
            colorEnd: Qt.darker(Theme.errorDeep, 1.25)
            iconText: "✗"
            enabled: !game.animating && game.currentCard > 0
            TextID { textId: "NHIE_ANSWER_NEVER" }
            onClicked: game.AnswerButton(1)
        }
    }

    // One answer row per player, in the answer screen's list; with the chat
    // on, the audience's row comes first.
    Repeater {
        parent: layout.answerRows
        model: game.playerRows
        NHIEAnswerEntry { audience: game.audience }
    }

    // The chat's two commands, for the stream's audience (shown by the game).
    StreamHashtagsPanel {
        id: hashtags
        objectName: "streamQuestionHashtags"
        // On the table, under the answer screen.
        parent: layout
        z: 1
        anchors.horizontalCenter: parent.horizontalCenter
        // Hangs on the card's lower edge, growing upward when it wraps.
        y: layout.card.y + layout.card.height + 46 - height
        visible: false
        chat: game.streamChat
    }

    NHIE {
        id: game
        objectName: "game"
        // A soft tick for every card dealt.
        onDealt: UISounds.play(AudioManager.Click)
        card: layout.card.logic
        questionTextAnswer: layout.answerQuestion
        onlineAnswersButtons: layout.onlineAnswersButtons
        playerAnswerContent: layout.answerRows
        answerScreen: layout.answerScreen
        answerPanel: layout.answerPanel
        answerScreenTransform: layout.answerTransform
        answerScreenAnimationTime: Theme.slow
        roundTimers: [layout.roundTimer]
        onlineNextCardButton: layout.nextCardButton
        waitForHost: layout.waitForHost
        graphicRaycaster: layout
        maxRoundTime: 30
        streamQuestionHashtags: hashtags
        fakeStreamMessages: false
        gptErrorRemove: gptErrorRemove
        gptErrorExit: gptErrorExit
    }

    // Now and then a request for a card offers bonus cards for a video.
    BonusCardsOffer {
        game: root.game
        accentStart: Theme.nhieStart
        accentEnd: Theme.nhieEnd
    }

    Keys.onReleased: function(event) {
        if (event.key === Qt.Key_Back || event.key === Qt.Key_Escape) {
            event.accepted = true;
            backButton.CallBackButton();
        }
    }

    // Back asks first, on one device too; leaving goes home (and out of the
    // room when in one).
    BackButton {
        id: backButton
        objectName: "backButton"
        sceneToGo: Scene.Home
        masterButton: false
        leaveRoomDialog: leaveDialog
    }
    // When the AI cannot make more questions.
    DialogRecord {
        id: gptErrorRemove
        objectName: "gptErrorRemove"
        type: DialogTypes.Error
        textID: "GPT_ERROR_REMOVE_TEXT"
        button1TextID: "GPT_ERROR_REMOVE_OK"
    }
    DialogRecord {
        id: gptErrorExit
        objectName: "gptErrorExit"
        type: DialogTypes.Error
        textID: "GPT_ERROR_EXIT_TEXT"
        button1TextID: "GPT_ERROR_EXIT_OK"
    }
    DialogRecord {
        id: leaveDialog
        objectName: "leaveDialog"
        type: DialogTypes.Warning
        textID: "GAME_LEAVE_TEXT"
        button1TextID: "GAME_LEAVE_STAY"
        hasButton2: true
        button2TextID: "GAME_LEAVE_CONFIRM"
    }
}
