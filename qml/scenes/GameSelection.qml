import QtQuick
import Game
import "../components/menu"
import "../components/room"

// The game-choice screen: one big card per game of the catalogue.
Item {
    id: root
    objectName: "GameSelectionScene"
    // The screen fades in over the persistent background when it opens
    // (the scene itself is replaced at once, in its place).
    opacity: entrance.progress
    EntranceMotion { id: entrance; objectName: "sceneEntrance"; duration: Theme.normal }
    width: 1080
    height: 1920
    focus: true

    PersistentSingletons {}
    PlayersWindow {}

    Keys.onBackPressed: backButton.CallBackButton()
    Keys.onEscapePressed: backButton.CallBackButton()

    Item {
        id: touchRoot
        anchors.fill: parent

        TopBar {
            id: topBar
            // The players chip sits at the right end in a room.
            trailingSpace: GameOptionsData.singlePlayer ? 0 : Theme.minTapSize + 2 * Theme.gapSmall
            y: Theme.margin
            titleId: "MENU_GAMES_TITLE"
            onBackRequested: backButton.CallBackButton()
        }

        BodyText {
            id: subtitle
            anchors.top: topBar.bottom
            anchors.topMargin: Theme.gapSmall
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            color: Theme.textMuted
            TextID { textId: "MENU_GAMES_SUB" }
        }

        Column {
            id: gameList
            objectName: "gameList"
            anchors.top: subtitle.bottom
            anchors.topMargin: Theme.gapLarge
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: Theme.gapLarge
        }

        WaitNotice {
            id: waitNotice
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: Theme.margin * 2
            visible: false
        }
    }

    ChooseGameUI {
        id: chooseGame
        objectName: "chooseGameUI"
        gameUIPrefab: Component { GameCard {} }
        gameUIContent: gameList
        waitForMasterText: waitNotice
        graphicRaycaster: touchRoot
    }

    BackButton {
        id: backButton
        objectName: "backButton"
        sceneToGo: Scene.Home
        masterButton: true
        leaveRoomDialog: leaveDialog
    }

    DialogRecord {
        id: leaveDialog
        type: DialogTypes.Warning
        textID: "MENU_LEAVE_TEXT"
        button1TextID: "MENU_LEAVE_STAY"
        hasButton2: true
        button2TextID: "MENU_LEAVE_GO"
    }

    // First visit on one device: what to do here.
    TutorialStep {
        id: tipChoose
        objectName: "tutorialGamesChoose"
        textId: "FTUE_GAMES_CHOOSE"
        // Every game card (the list itself is sized only once it is laid out).
        highlight: Array.from(gameList.children)
        keepClear: [topBar.titleItem]
    }
    FTUEStart {
        objectName: "tutorialGames"
        ftueType: FTUEStart.SinglePlayer
        gameOptions: GameOptionsData
        startDelay: 0.6
        ftueKey: "FTUE_GAMES"
        fisrtStep: tipChoose.step
    }

    Component.onCompleted: forceActiveFocus()
}
