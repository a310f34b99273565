import QtQuick
import Game
import "../components/menu"
import "../components/widgets"

// The multiplayer entry: name, room and an optional Twitch channel; create or
// join; a connecting panel while the room is reached.
Item {
    id: root
    objectName: "EnterMultiplayerScene"
    // The screen fades in over the persistent background when it opens
    // (the scene itself is replaced at once, in its place).
    opacity: entrance.progress
    EntranceMotion { id: entrance; objectName: "sceneEntrance"; duration: Theme.normal }
    width: 1080
    height: 1920
    focus: true

    PersistentSingletons {}

    PhotonLauncher {
        id: launcher
        gameVersion: "1"
        maxPlayersPerRoom: 10
    }
    EnterMultiplayerScreen {
        id: screen
        objectName: "enterMultiplayerScreen"
        multiplayerCompatibilityVersion: 1
        iosStoreLink: "https://apps.apple.com/app/id0000000000"
        androidStoreLink: "https://play.google.com/store/apps/details?id=com.partycards.game"
        onPlayerNameChanged: if (nameField.text !== playerName && !guestMode) nameField.text = playerName
    }

    Keys.onBackPressed: screen.GoHome()
    Keys.onEscapePressed: screen.GoHome()

    TopBar {
        id: topBar
        y: Theme.margin
        titleId: "MENU_MP_TITLE"
        onBackRequested: screen.GoHome()
    }

    // The inputs (mainScreen).
    Column {
        id: mainScreen
        objectName: "mainScreen"
        visible: screen.mainScreenShown
        anchors.top: topBar.bottom
        anchors.topMargin: Theme.gapLarge
        x: Theme.margin
        width: root.width - 2 * Theme.margin
        spacing: Theme.gapMedium

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 220; height: 220
            radius: 110
            gradient: Gradient {
                GradientStop { position: 0; color: Theme.mltStart }
                GradientStop { position: 1; color: Theme.mltEnd }
            }
            Image {
                anchors.centerIn: parent
                width: 130; height: 130
                sourceSize.width: 130; sourceSize.height: 130
                source: "qrc:/packaged/Icons/Menu/group.svg"
            }
        }

        FieldInput {
            id: nameField
            objectName: "playerName"
            labelId: "MP_PLAYER_NAME"
            hintId: "MP_PLAYER_NAME_HINT"
            visible: !screen.guestMode
            onEdited: (t) => screen.SetPlayerName(t)
        }
        FieldInput {
            objectName: "roomName"
            labelId: "MP_ROOM_NAME"
            hintId: "MP_ROOM_NAME_HINT"
            onEdited: (t) => screen.SetRoomName(t)
        }
        FieldInput {
            objectName: "twitchChannel"
            labelId: "MP_TWITCH"
            hintId: "MP_TWITCH_HINT"
            maximumLength: 25
            onEdited: (t) => screen.SetTwitchChannelName(t)
        }

        Item { width: 1; height: Theme.gapSmall }

        PillButton {
            objectName: "createRoom"
            width: parent.width
            colorStart: Theme.nhieStart
            colorEnd: Theme.nhieEnd
            TextID { textId: "MP_CREATE" }
            onClicked: { UISounds.play(AudioManager.Click); screen.CreateRoom(); }
        }
        PillButton {
            objectName: "enterRoom"
            width: parent.width
            colorStart: Theme.mltStart
            colorEnd: Theme.mltEnd
            TextID { textId: "MP_ENTER" }
            onClicked: { UISounds.play(AudioManager.Click); screen.EnterRoom(); }
        }

        BodyText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: Theme.smallSize
            color: Theme.textMuted
            TextID { textId: screen.guestMode ? "MP_GUEST_HINT" : "MP_TIP" }
        }
    }

    // The connecting panel (connectionScreen).
    Column {
        objectName: "connectionScreen"
        visible: screen.connectionScreenShown
        anchors.centerIn: parent
        width: root.width - 2 * Theme.margin
        spacing: Theme.gapLarge
        Spinner {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 180
            color: Theme.nhieStart
        }
        Title {
            width: parent.width
            font.pixelSize: Theme.headingSize
            TextID { textId: "MP_CONNECTING" }
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            font.family: Theme.headingFont
            font.bold: true
            font.pixelSize: Theme.bodySize
            color: Theme.textSecondary
            text: screen.roomName.toUpperCase()
        }
    }

    Component.onCompleted: forceActiveFocus()
}
