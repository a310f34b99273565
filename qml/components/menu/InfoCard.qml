import QtQuick
import Game

// The category info card: slides up from the bottom edge over a dimmed
// screen; the close control (or a tap on the dimmed part) hides it.
Item {
    id: root
    property alias info: infoLogic
    anchors.fill: parent
    z: 50

    Rectangle {
        anchors.fill: parent
        color: "black"
        opacity: 0.7 * infoLogic.alpha
        MouseArea {
            anchors.fill: parent
            enabled: infoLogic.showing
            onClicked: infoLogic.HideInfoButton()
        }
    }

    Item {
        id: card
        objectName: "infoCard"
        visible: false
        width: parent.width
        height: 1000
        // Anchored to the bottom edge: at (0, 0) the card sits just below
        // the screen, at (0, height) it is fully in view.
        x: infoLogic.anchoredPosition.x
        y: root.height - infoLogic.anchoredPosition.y
        opacity: infoLogic.alpha

        CategoryInfo {
            id: infoLogic
            objectName: "categoryInfo"
            showHideAnimationDuration: Theme.normal
            onContentChanged: {
                nameId.SetAndUpdate(infoLogic.categoryNameTextId)
                descriptionId.SetAndUpdate(infoLogic.descriptionTextId)
            }
        }

        Rectangle {
            anchors.fill: parent
            anchors.bottomMargin: -radius
            radius: 72
            color: Theme.surfaceRaised
            border.color: Theme.surfaceLine
            border.width: 2
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 28
            width: 140; height: 12; radius: 6
            color: Qt.rgba(1, 1, 1, 0.25)
        }

        Rectangle {
            id: iconDisc
            anchors.horizontalCenter: parent.horizontalCenter
            y: 90
            width: 200; height: 200; radius: 100
            gradient: Gradient {
                GradientStop { position: 0; color: Theme.neutralStart }
                GradientStop { position: 1; color: Theme.neutralEnd }
            }
            Image {
                anchors.centerIn: parent
                width: 120; height: 120
                sourceSize.width: 120; sourceSize.height: 120
                source: infoLogic.icon
            }
        }
        Title {
            id: nameLabel
            anchors.top: iconDisc.bottom
            anchors.topMargin: Theme.gapMedium
            x: Theme.margin
            width: parent.width - 2 * Theme.margin
            balanced: true
            TextMeshProID { id: nameId; setOnStart: false }
        }
        BodyText {
            id: descriptionLabel
            anchors.top: nameLabel.bottom
            anchors.topMargin: Theme.gapMedium
            x: Theme.margin + Theme.gapSmall
            width: parent.width - 2 * (Theme.margin + Theme.gapSmall)
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 44
            color: Theme.textPrimary
            TextMeshProID { id: descriptionId; setOnStart: false }
        }
        PillButton {
            objectName: "infoCloseControl"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: Theme.margin
            width: 600
            TextID { textId: "MENU_CLOSE" }
            onClicked: infoLogic.HideInfoButton()
        }
    }
}
