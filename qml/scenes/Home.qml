import QtQuick
import Game
import "../components/menu"

// The home screen: the game's mark and the two ways in.
Item {
    id: root
    objectName: "HomeScene"
    // The screen fades in over the persistent background when it opens
    // (the scene itself is replaced at once, in its place).
    opacity: entrance.progress
    EntranceMotion { id: entrance; objectName: "sceneEntrance"; duration: Theme.normal }
    width: 1080
    height: 1920
    focus: true

    PersistentSingletons {}

    MainScreenController {
        id: controller
        objectName: "mainScreenController"
    }

    RoundIconButton {
        id: settingsButton
        objectName: "settingsControl"
        x: root.width - width - Theme.margin
        y: Theme.margin
        icon: "qrc:/packaged/Icons/Menu/settings.svg"
        iconScale: 0.56
        onClicked: { UISounds.play(AudioManager.Click); settingsHost.open(); }
    }

    BrandLogo {
        id: logo
        anchors.horizontalCenter: parent.horizontalCenter
        y: 250
    }

    Title {
        id: brand
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: logo.bottom
        anchors.topMargin: Theme.gapLarge
        font.pixelSize: 128
        TextID { textId: "MENU_BRAND" }
    }

    BodyText {
        id: tagline
        anchors.top: brand.bottom
        anchors.topMargin: Theme.gapSmall
        anchors.horizontalCenter: parent.horizontalCenter
        width: root.width - 4 * Theme.margin
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: 44
        TextID { textId: "MENU_HOME_TAGLINE" }
    }

    Column {
        id: buttons
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 220
        spacing: Theme.gapLarge

        ModeButton {
            id: singleButton
            objectName: "singlePlayerControl"
            labelId: "MENU_HOME_SINGLE"
            hintId: "MENU_HOME_SINGLE_SUB"
            icon: "qrc:/packaged/Icons/Menu/phone.svg"
            colorStart: Theme.nhieStart
            colorEnd: Theme.nhieEnd
            onClicked: { UISounds.play(AudioManager.Click); controller.EnterSinglePlayer(); }
        }
        ModeButton {
            id: multiButton
            objectName: "multiplayerControl"
            labelId: "MENU_HOME_MULTI"
            hintId: "MENU_HOME_MULTI_SUB"
            icon: "qrc:/packaged/Icons/Menu/group.svg"
            colorStart: Theme.mltStart
            colorEnd: Theme.mltEnd
            onClicked: { UISounds.play(AudioManager.Click); controller.EnterMultiplayerCreationRoom(); }
        }
    }

    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Theme.margin
        font.family: Theme.bodyFont
        font.pixelSize: Theme.minTextSize
        color: Theme.textMuted
        text: "v" + Qt.application.version
    }

    // First visit: one tip, on the quickest way into a game.
    TutorialStep {
        id: tipSingle
        objectName: "tutorialHomeSingle"
        titleTextId: "FTUE_HOME_TITLE"
        textId: "FTUE_HOME_SINGLE"
        highlight: [singleButton]
        keepClear: [brand]
    }
    FTUEStart {
        objectName: "tutorialHome"
        ftueType: FTUEStart.Simple
        gameOptions: GameOptionsData
        startDelay: 0.6
        ftueKey: "FTUE_HOME"
        fisrtStep: tipSingle.step
    }

    SettingsHost { id: settingsHost }
}
