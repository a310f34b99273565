import QtQuick
import Game

// The most-likely-to game scene.
Item {
    id: root
    objectName: "MLTScene"
    width: 1080
    height: 1920
    focus: true

    PersistentSingletons {}

    GameSceneLayout {
        id: layout
        anchors.fill: parent
        accentStart: Theme.mltStart
        accentEnd: Theme.mltEnd
        gameNameTextId: GameOptionsData.currentGame ? GameOptionsData.currentGame.nameTextId : "MLT_NAME"
        cardDealt: game.currentCard > 0
        onLeaveConfirmed: game.LeaveGame()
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

    Component {
        id: rowPrefab
        MLTScoreRow { game: game }
    }

    MLT {
        id: game
        objectName: "game"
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
        playerUIPrefab: rowPrefab
    }

    // On one device every gesture on the card deals the next one.
    Connections {
        target: layout.card.logic
        function onSpClick() { game.CallNextQuestion(); }
        function onSpSwipedLeft() { game.CallNextQuestion(); }
        function onSpSwipedRight() { game.CallNextQuestion(); }
    }

    Keys.onReleased: function(event) {
        if (event.key === Qt.Key_Back || event.key === Qt.Key_Escape) {
            event.accepted = true;
            layout.openLeave();
        }
    }
}
