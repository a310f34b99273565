pragma ComponentBehavior: Bound
import QtQuick
import Game
import "../components/room"

// The most-likely-to game scene.
Item {
    id: root
    readonly property alias game: game
    objectName: "MLTScene"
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
        accentStart: Theme.mltStart
        accentEnd: Theme.mltEnd
        gameNameTextId: GameOptionsData.currentGame ? GameOptionsData.currentGame.nameTextId : "MLT_NAME"
        cardDealt: game.currentCard > 0
        onBackRequested: backButton.CallBackButton()
        onNextCardRequested: game.CallNextQuestion()

        PillButton {
            objectName: "openVote"
            width: 700
            colorStart: Theme.mltStart
            colorEnd: Theme.mltEnd
            TextID { textId: "MLT_VOTE" }
            onClicked: game.OpenChooseScreen()
        }
    }

    // One vote row per player, in the answer screen's list; pressing a row
    // votes for its player.
    Repeater {
        parent: layout.answerRows
        model: game.playerRows
        MLTScoreRow { onVoteRequested: (playerID) => game.AnswerButton(playerID) }
    }

    // How the stream's audience votes (shown by the game).
    StreamerInstructionPanel {
        id: instruction
        objectName: "streamerInstruction"
        // On the table, under the answer screen.
        parent: layout
        z: 1
        anchors.horizontalCenter: parent.horizontalCenter
        // Hangs on the card's lower edge, growing upward when it wraps.
        y: layout.card.y + layout.card.height + 46 - height
        visible: false
        chat: game.streamChat
        rows: game.playerRows
    }

    MLT {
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
        streamerInstruction: instruction
        fakeStreamMessages: false
        gptErrorRemove: gptErrorRemove
        gptErrorExit: gptErrorExit
    }

    // Now and then a request for a card offers bonus cards for a video.
    BonusCardsOffer {
        game: root.game
        accentStart: Theme.mltStart
        accentEnd: Theme.mltEnd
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
