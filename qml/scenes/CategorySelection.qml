pragma ComponentBehavior: Bound
import QtQuick
import Game
import "../components/menu"
import "../components/room"

// The category screen: pick the categories of the coming game and play.
Item {
    id: root
    objectName: "CategorySelectionScene"
    // The screen fades in over the persistent background when it opens
    // (the scene itself is replaced at once, in its place).
    opacity: entrance.progress
    EntranceMotion { id: entrance; objectName: "sceneEntrance"; duration: Theme.normal }
    width: 1080
    height: 1920
    focus: true

    readonly property var game: GameOptionsData.currentGame
    readonly property string gameName: game ? game.gameName : ""

    PersistentSingletons {}
    PlayersWindow {}

    Keys.onBackPressed: backButton.CallBackButton()
    Keys.onEscapePressed: backButton.CallBackButton()

    Item {
        id: touchRoot
        anchors.fill: parent

        Item {
            id: chooseScreen
            objectName: "chooseCategoryScreen"
            anchors.fill: parent

            TopBar {
                id: topBar
                // The players chip sits at the right end in a room.
                trailingSpace: GameOptionsData.singlePlayer ? 0 : Theme.minTapSize + 2 * Theme.gapSmall
                y: Theme.margin
                titleId: root.game ? root.game.nameTextId : ""
                onBackRequested: backButton.CallBackButton()
            }
            BodyText {
                id: subtitle
                anchors.top: topBar.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                color: Theme.textMuted
                TextID { textId: "MENU_CATEGORIES_SUB" }
            }

            // The list ends above the play control, so no row ever lies
            // under it; its last visible row fades out at the list's edge.
            readonly property int footerHeight: playButton.anchors.bottomMargin + playButton.height + Theme.gapSmall
            readonly property int fadeHeight: 160

            Flickable {
                id: scroller
                objectName: "categoryScroller"
                anchors.top: subtitle.bottom
                anchors.topMargin: Theme.gapMedium
                anchors.bottom: parent.bottom
                anchors.bottomMargin: chooseScreen.footerHeight
                width: parent.width
                contentWidth: width
                // From the rows themselves, so it is right before the column's first layout pass;
                // room at the end lets the last row scroll clear of the fade.
                contentHeight: Theme.gapSmall + manager.buttonCount * (manager.rowHeight + Theme.gapMedium) + chooseScreen.fadeHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds

                Column {
                    id: list
                    objectName: "categoryList"
                    y: Theme.gapSmall
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: Theme.gapMedium
                }
            }

            // Fade the list out at its bottom edge, into the band that holds
            // the play control.
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: chooseScreen.fadeHeight + chooseScreen.footerHeight
                gradient: Gradient {
                    GradientStop { position: 0; color: "transparent" }
                    GradientStop { position: chooseScreen.fadeHeight / (chooseScreen.fadeHeight + chooseScreen.footerHeight); color: Theme.backgroundBottom }
                }
            }

            // A solid bed, so the list never shows through the inactive control.
            Rectangle {
                x: playButton.x
                y: playButton.y
                width: playButton.width
                height: playButton.height
                radius: height / 2
                color: Theme.backgroundBottom
                visible: playButton.visible
            }

            PillButton {
                id: playButton
                objectName: "playControl"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 120
                width: root.width - 2 * Theme.margin
                height: 176
                fontSize: 60
                colorStart: Theme.accentStarts[GameOptionsData.currentGameAccent]
                colorEnd: Theme.accentEnds[GameOptionsData.currentGameAccent]
                // Shown inactive while nothing is picked; then with the number picked.
                text: manager.playInteractable ? playWord.text.replace("{0}", manager.selectedCount) : emptyWord.text
                onClicked: manager.CallPlay()
                // Kept visible (but see-through) so their labels follow the language.
                Text { id: playWord; opacity: 0; width: 0; TextID { textId: "MENU_PLAY_COUNT" } }
                Text { id: emptyWord; opacity: 0; width: 0; TextID { textId: "MENU_PLAY_EMPTY" } }
            }

            WaitNotice {
                id: waitNotice
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 140
                visible: false
            }
        }

        AICategoryScreen {
            id: aiPanel
            objectName: "aiCategoryScreen"
            manager: manager
        }

        InfoCard { id: infoCard }
    }

    GameCategoryManager {
        id: manager
        objectName: "gameCategoryManager"
        categotyUiPrefab: Component { CategoryRow { height: manager.rowHeight } }
        categoryContent: list
        playButton: playButton
        infoCard: infoCard.info
        waitForMasterText: waitNotice
        aiCategoryScreen: aiPanel
        chooseCategoryScreen: chooseScreen
        scroller: scroller
        plus18Dialog: plus18
        graphicRaycaster: touchRoot
    }

    DialogRecord {
        id: plus18
        type: DialogTypes.Plus18
        textID: "MENU_PLUS18_TEXT"
        button1TextID: "MENU_PLUS18_YES"
        hasButton2: true
        button2TextID: "MENU_PLUS18_NO"
    }

    BackButton {
        id: backButton
        objectName: "backButton"
        sceneToGo: Scene.GameSelection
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

    // First visit on one device: once a category is picked (the empty play
    // control itself asks for one), the way to the first card, named as the
    // control reads now.
    TutorialStep {
        id: tipPlay
        objectName: "tutorialCategoriesPlay"
        textId: "FTUE_CATEGORIES_PLAY"
        textArgs: [playButton.text]
        highlight: [playButton]
        keepClear: [topBar.titleItem]
    }
    FTUEStart {
        objectName: "tutorialCategories"
        ftueType: FTUEStart.SinglePlayer
        gameOptions: GameOptionsData
        startDelay: 0.6
        startWhen: manager.playInteractable
        ftueKey: "FTUE_CATEGORIES"
        fisrtStep: tipPlay.step
    }

    Component.onCompleted: forceActiveFocus()
}
