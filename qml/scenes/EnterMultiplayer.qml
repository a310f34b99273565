import QtQuick
import Game
import "../components/menu"

// The multiplayer entry: rooms are not playable yet, so this is a friendly
// notice with the way back home.
Item {
    id: root
    objectName: "EnterMultiplayerScene"
    width: 1080
    height: 1920
    focus: true

    PersistentSingletons {}

    Keys.onBackPressed: root.goHome()
    Keys.onEscapePressed: root.goHome()

    function goHome() { SceneCaller.changeLocal(SceneIDs.getSceneIndex(Scene.Home)) }

    TopBar {
        id: topBar
        y: Theme.margin
        titleId: "MENU_MP_TITLE"
        onBackRequested: root.goHome()
    }

    Column {
        anchors.centerIn: parent
        width: root.width - 2 * Theme.margin
        spacing: Theme.gapLarge

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 300; height: 300
            radius: 150
            gradient: Gradient {
                GradientStop { position: 0; color: Theme.mltStart }
                GradientStop { position: 1; color: Theme.mltEnd }
            }
            Image {
                anchors.centerIn: parent
                width: 170; height: 170
                sourceSize.width: 170; sourceSize.height: 170
                source: "qrc:/packaged/Icons/Menu/group.svg"
            }
            SequentialAnimation on scale {
                loops: Animation.Infinite
                NumberAnimation { from: 1; to: 1.06; duration: 1100; easing.type: Easing.InOutSine }
                NumberAnimation { from: 1.06; to: 1; duration: 1100; easing.type: Easing.InOutSine }
            }
        }
        Title {
            width: parent.width
            font.pixelSize: Theme.headingSize
            TextID { textId: "MENU_MP_SOON" }
        }
        BodyText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            TextID { textId: "MENU_MP_SOON_HINT" }
        }
    }

    PillButton {
        objectName: "homeControl"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 220
        width: root.width - 2 * Theme.margin
        colorStart: Theme.nhieStart
        colorEnd: Theme.nhieEnd
        TextID { textId: "MENU_BACK" }
        onClicked: { UISounds.play(AudioManager.Click); root.goHome(); }
    }

    Component.onCompleted: forceActiveFocus()
}
