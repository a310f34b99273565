import QtQuick
import Game

// One game on the game-choice screen: a big gradient card with the game's
// icon, name and description. Built by ChooseGameUI from the catalogue.
Item {
    id: root
    property alias logic: chooser
    objectName: "gameCard_" + chooser.recordName

    width: Theme.canvasWidth - 2 * Theme.margin
    height: 560
    TipShape.radius: Theme.cardRadius
    opacity: chooser.alpha
    scale: press.scale

    EntranceMotion { id: entrance; orderFromPlace: true; delay: 0.08; rise: 64 }
    PressResponse { id: press; pressed: area.pressed }

    GameChooseButton {
        id: chooser
        objectName: "gameChooseButton_" + recordName
        onSetupChanged: {
            nameId.SetAndUpdate(chooser.nameTextId)
            descriptionId.SetAndUpdate(chooser.descriptionTextId)
        }
    }

    // Cards come in one after another when the screen opens.
    Item {
        id: body
        anchors.fill: parent
        opacity: entrance.progress
        transform: Translate { y: entrance.offset }

        // Soft shadow.
        Rectangle {
            x: 8; y: 22
            width: parent.width - 16
            height: parent.height
            radius: Theme.cardRadius
            color: Qt.rgba(0, 0, 0, 0.3)
        }

        Rectangle {
            id: card
            width: parent.width
            height: parent.height
            radius: Theme.cardRadius
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: chooser.tint }
                GradientStop { position: 1; color: Qt.darker(chooser.tint, 1.9) }
            }
            border.color: Qt.rgba(1, 1, 1, 0.16)
            border.width: 2

            // Big faded icon as a backdrop motif.
            Image {
                x: parent.width - width - 24
                y: 24
                width: 340
                height: 340
                sourceSize.width: 340; sourceSize.height: 340
                source: chooser.iconUrl
                opacity: 0.13
                rotation: -12
            }

            Rectangle {
                id: iconDisc
                x: Theme.gapLarge
                y: Theme.gapLarge
                width: 168
                height: 168
                radius: 84
                color: Qt.rgba(1, 1, 1, 0.2)
                Image {
                    anchors.centerIn: parent
                    width: 104
                    height: 104
                    sourceSize.width: 104; sourceSize.height: 104
                    source: chooser.iconUrl
                }
            }

            // The name beside its icon: a box of two lines at title size centred
            // on the icon, the name wrapped first and shrunk only when two
            // lines do not hold it. The box's height is what limits the lines:
            // a maximumLineCount would make the fit take a cut line for a fit.
            Text {
                id: nameLabel
                anchors.left: iconDisc.right
                anchors.leftMargin: Theme.gapMedium
                anchors.right: parent.right
                anchors.rightMargin: Theme.gapLarge
                anchors.verticalCenter: iconDisc.verticalCenter
                height: 212
                verticalAlignment: Text.AlignVCenter
                font.family: Theme.headingFont
                font.bold: true
                font.pixelSize: Theme.titleSize
                fontSizeMode: Text.Fit
                minimumPixelSize: 60
                wrapMode: Text.WordWrap
                // Two lines break near the middle of the name.
                rightPadding: nameBalance.spare
                TextBalance {
                    id: nameBalance
                    text: nameLabel.text
                    font: nameLabel.font
                    availableWidth: nameLabel.width
                    maximumLines: 2
                }
                color: Theme.textPrimary
                style: Text.Raised
                styleColor: Qt.rgba(0, 0, 0, 0.25)
                TextMeshProID { id: nameId }
            }

            Text {
                id: descriptionLabel
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: iconDisc.bottom
                anchors.bottom: parent.bottom
                anchors.margins: Theme.gapLarge
                anchors.topMargin: Theme.gapMedium
                font.family: Theme.bodyFont
                font.pixelSize: Theme.bodySize
                fontSizeMode: Text.VerticalFit
                minimumPixelSize: Theme.minTextSize
                lineHeight: 1.12
                wrapMode: Text.WordWrap
                elide: Text.ElideRight
                color: "white"
                TextMeshProID { id: descriptionId }
            }
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        enabled: chooser.interactable
        onClicked: { if (chooser.interactable) UISounds.play(AudioManager.Click); chooser.Press(); }
    }
}
