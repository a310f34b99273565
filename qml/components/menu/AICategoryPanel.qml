import QtQuick
import Game

// The AI category panel of the category screen. Creating a category from a
// theme comes later; for now it tells the player and leads back.
Item {
    id: root
    property var manager
    anchors.fill: parent
    visible: false

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0.06, 0.03, 0.12, 0.96)
    }

    TopBar {
        id: topBar
        y: Theme.margin
        titleId: "MENU_AI_TITLE"
        onBackRequested: root.manager.CloseAICreationScreen()
    }

    Column {
        anchors.centerIn: parent
        width: root.width - 2 * Theme.margin
        spacing: Theme.gapLarge
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 280; height: 280; radius: 140
            gradient: Gradient {
                GradientStop { position: 0; color: Theme.neutralStart }
                GradientStop { position: 1; color: Theme.mltStart }
            }
            Image {
                anchors.centerIn: parent
                width: 160; height: 160
                sourceSize.width: 160; sourceSize.height: 160
                source: "qrc:/packaged/Icons/Menu/sparkle.svg"
            }
            RotationAnimation on rotation {
                from: -6; to: 6; duration: 1400
                loops: Animation.Infinite
                running: root.visible
                easing.type: Easing.InOutSine
            }
        }
        Title {
            width: parent.width
            font.pixelSize: 60
            TextID { textId: "MENU_AI_SOON" }
        }
    }

    PillButton {
        objectName: "aiBackControl"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 220
        width: root.width - 2 * Theme.margin
        TextID { textId: "MENU_BACK" }
        onClicked: root.manager.CloseAICreationScreen()
    }
}
