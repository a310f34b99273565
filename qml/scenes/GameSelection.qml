import QtQuick
import Game
import "../components/menu"

// The game-choice screen: one big card per game of the catalogue.
Item {
    id: root
    objectName: "GameSelectionScene"
    width: 1080
    height: 1920
    focus: true

    PersistentSingletons {}

    Keys.onBackPressed: backButton.CallBackButton()
    Keys.onEscapePressed: backButton.CallBackButton()

    MenuBackdrop {}

    Item {
        id: touchRoot
        anchors.fill: parent

        TopBar {
            id: topBar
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

    LeaveRoomDialog { id: leaveDialog }

    Component.onCompleted: forceActiveFocus()
}
