import QtQuick
import Game

// One category of the offer: a tile in the category's colour with its icon,
// name, the 18+ badge and the info control.
Item {
    id: root
    property alias logic: chooser
    property alias is18PlusDialog: chooser.is18PlusDialog
    objectName: "rvTile_" + chooser.categoryName

    width: 424
    height: 224

    RVCategoryChooseButton {
        id: chooser
        objectName: "rvCategoryButton_" + categoryName
    }

    Rectangle {
        x: 4; y: 12
        width: parent.width - 8
        height: parent.height
        radius: 40
        color: Qt.rgba(0, 0, 0, 0.3)
    }

    Rectangle {
        id: tile
        width: parent.width
        height: parent.height
        radius: 40
        scale: press.scale
        PressResponse { id: press; pressed: area.pressed }
        gradient: Gradient {
            GradientStop { position: 0; color: chooser.tint }
            GradientStop { position: 1; color: Qt.darker(chooser.tint, 1.8) }
        }
        border.width: 2
        border.color: Qt.rgba(1, 1, 1, 0.18)

        Rectangle {
            id: iconDisc
            x: 24; y: 22
            width: 96; height: 96
            radius: 48
            color: Qt.rgba(1, 1, 1, 0.2)
            Image {
                anchors.centerIn: parent
                width: 58; height: 58
                sourceSize.width: 58; sourceSize.height: 58
                source: chooser.iconUrl
            }
        }

        Rectangle {
            id: badge
            visible: chooser.is18plus
            anchors.left: iconDisc.right
            anchors.leftMargin: 16
            anchors.verticalCenter: iconDisc.verticalCenter
            width: 96; height: 56
            radius: 28
            color: Theme.error
            border.color: "white"
            border.width: 3
            Text {
                anchors.centerIn: parent
                font.family: Theme.bodyFont
                font.weight: Font.ExtraBold
                font.pixelSize: 34
                color: "white"
                TextID { textId: "MENU_ADULTS_BADGE" }
            }
        }

        Text {
            id: nameLabel
            x: 26
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 20
            width: parent.width - 52
            height: 60
            verticalAlignment: Text.AlignBottom
            font.family: Theme.headingFont
            font.bold: true
            font.pixelSize: 44
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Theme.minTextSize
            elide: Text.ElideRight
            color: Theme.textPrimary
            style: Text.Raised
            styleColor: Qt.rgba(0, 0, 0, 0.25)
            TextID { textId: chooser.nameTextId }
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: { UISounds.play(AudioManager.Click); chooser.PressButton(); }
    }

    // The info control: a small disc, with the full tap target around it.
    Item {
        objectName: "rvInfo"
        anchors.right: parent.right
        anchors.top: parent.top
        width: Theme.minTapSize
        height: Theme.minTapSize
        Rectangle {
            anchors.centerIn: parent
            width: 76; height: 76
            radius: 38
            color: infoArea.pressed ? Qt.rgba(1, 1, 1, 0.34) : Qt.rgba(1, 1, 1, 0.2)
            border.color: Qt.rgba(1, 1, 1, 0.3)
            border.width: 2
            Image {
                anchors.centerIn: parent
                width: 40; height: 40
                sourceSize.width: 40; sourceSize.height: 40
                source: "qrc:/packaged/Icons/Menu/info.svg"
            }
        }
        MouseArea {
            id: infoArea
            anchors.fill: parent
            onClicked: { UISounds.play(AudioManager.Click); chooser.PressInfo(); }
        }
    }
}
