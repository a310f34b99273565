pragma ComponentBehavior: Bound
import QtQuick
import Game

// One category of the category screen: colour, icon, name, short
// description, card count, the 18+ badge, the info control and the on/off
// mark (or, for the AI category, its create/edit control).
Item {
    id: root
    property alias logic: chooser
    readonly property alias infoItem: infoControl
    readonly property color glowColor: Theme.accentGlows[GameOptionsData.currentGameAccent]
    objectName: "categoryRow_" + chooser.categoryName

    width: Theme.canvasWidth - 2 * Theme.margin
    height: 272
    TipShape.radius: 48
    // Rows come in one after another when the list is built.
    opacity: entrance.progress
    transform: Translate { y: entrance.offset }

    EntranceMotion { id: entrance; orderFromPlace: true; delay: 0.1; rise: 56 }
    PressResponse { id: press; pressed: area.pressed }
    // 0 at rest, 1 picked: the card lifts and glows in the game's accent.
    EasedValue { id: lift; target: chooser.toggleOn ? 1 : 0; duration: Theme.quick; curve: EasedValue.OutBack }

    CategoryChooseButton {
        id: chooser
        objectName: "categoryButton_" + categoryName
        nameText: nameLabel
        descriptionText: descriptionLabel
        chatGPTEditText: editLabel
    }

    // Shadow: deeper under a picked (lifted) card.
    Rectangle {
        x: 6; y: 14 + 14 * lift.value
        width: parent.width - 12
        height: parent.height
        radius: 48
        scale: card.scale
        color: Qt.rgba(0, 0, 0, 0.28 + 0.14 * lift.value)
    }

    // The glow of a picked card: rings fading outwards in the accent colour.
    Item {
        id: glow
        objectName: "pickedGlow"
        anchors.fill: parent
        scale: card.scale
        visible: lift.value > 0.01
        opacity: Math.min(1, lift.value)
        Repeater {
            model: 5
            Rectangle {
                required property int index
                anchors.fill: parent
                anchors.margins: -(4 + index * 6)
                radius: 48 + 4 + index * 6
                color: "transparent"
                border.width: 6
                border.color: Qt.rgba(root.glowColor.r, root.glowColor.g, root.glowColor.b, 0.62 - index * 0.12)
            }
        }
    }

    Rectangle {
        id: card
        width: parent.width
        height: parent.height
        radius: 48
        scale: press.scale * (1 + 0.03 * lift.value)
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.darker(chooser.tint, 1.2) }
            GradientStop { position: 1; color: Qt.darker(chooser.tint, 1.7) }
        }
        border.width: 2 + 4 * Math.min(1, lift.value)
        border.color: chooser.toggleOn ? "#FFFFFF" : Qt.rgba(1, 1, 1, 0.14)

        Rectangle {
            id: iconDisc
            x: 36
            anchors.verticalCenter: parent.verticalCenter
            width: 152; height: 152
            radius: 76
            color: Qt.rgba(1, 1, 1, 0.2)
            Image {
                anchors.centerIn: parent
                width: 92; height: 92
                sourceSize.width: 92; sourceSize.height: 92
                source: chooser.iconUrl
            }
        }

        Column {
            id: texts
            anchors.left: iconDisc.right
            anchors.leftMargin: 32
            anchors.right: controls.left
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            Row {
                spacing: 16
                width: parent.width
                Text {
                    id: nameLabel
                    width: Math.min(implicitWidth, parent.width - (badge.visible ? badge.width + 16 : 0))
                    font.family: Theme.headingFont
                    font.bold: true
                    font.pixelSize: 54
                    // Long names (Portuguese ones most of all) shrink before they elide.
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 44
                    elide: Text.ElideRight
                    color: Theme.textPrimary
                    style: Text.Raised
                    styleColor: Qt.rgba(0, 0, 0, 0.25)
                    TextMeshProID { setOnStart: false }
                }
                Rectangle {
                    id: badge
                    visible: chooser.is18plus
                    anchors.verticalCenter: nameLabel.verticalCenter
                    width: 96; height: 56
                    radius: 28
                    // Deep enough for its small white text to read.
                    color: Theme.errorDeep
                    Text {
                        anchors.centerIn: parent
                        font.family: Theme.headingFont
                        font.bold: true
                        font.pixelSize: 34
                        color: "white"
                        TextID { textId: "MENU_ADULTS_BADGE" }
                    }
                }
            }
            Text {
                id: descriptionLabel
                width: parent.width
                font.family: Theme.bodyFont
                font.weight: Font.Medium
                font.pixelSize: Theme.minTextSize + 2
                wrapMode: Text.WordWrap
                // The AI category shows no card count: its description has that line too.
                maximumLineCount: chooser.isAICategory ? 3 : 2
                elide: Text.ElideRight
                color: "white"
                TextMeshProID { setOnStart: false }
            }
            Rectangle {
                visible: !chooser.isAICategory
                width: countLabel.implicitWidth + 40
                height: 52
                radius: 26
                color: Qt.rgba(0, 0, 0, 0.22)
                Text {
                    id: countLabel
                    anchors.centerIn: parent
                    font.family: Theme.bodyFont
                    font.weight: Font.DemiBold
                    font.pixelSize: Theme.minTextSize - 2
                    color: "white"
                    text: chooser.cardsNumber + " " + cardsWord.text
                    Text { id: cardsWord; opacity: 0; width: 0; TextID { textId: "MENU_CARDS" } }
                }
            }
        }

        Row {
            id: controls
            anchors.right: parent.right
            anchors.rightMargin: 28
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12

            RoundIconButton {
                id: infoControl
                objectName: "infoControl"
                visible: chooser.infoVisible
                width: Theme.minTapSize; height: Theme.minTapSize
                anchors.verticalCenter: parent.verticalCenter
                icon: "qrc:/packaged/Icons/Menu/info.svg"
                onClicked: { UISounds.play(AudioManager.Click); chooser.PressInfo(); }
            }

            // The AI category's create / edit control.
            Rectangle {
                id: editPill
                objectName: "aiEditControl"
                visible: chooser.chatGPTEditVisible
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(Theme.minTapSize, editLabel.contentWidth + 56)
                height: Theme.minTapSize
                radius: height / 2
                color: editArea.pressed ? Qt.rgba(1, 1, 1, 0.36) : Qt.rgba(1, 1, 1, 0.24)
                // On two lines rather than crowding the row's name.
                Text {
                    id: editLabel
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, 200)
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                    lineHeight: 0.9
                    font.family: Theme.bodyFont
                    font.weight: Font.Bold
                    font.pixelSize: Theme.minTextSize
                    color: "white"
                    TextMeshProID { setOnStart: false }
                }
                MouseArea {
                    id: editArea
                    anchors.fill: parent
                    enabled: chooser.chatGPTEditButtonOn
                    onClicked: { UISounds.play(AudioManager.Click); chooser.OpenAICategoryDialog(); }
                }
            }

            Rectangle {
                id: toggle
                objectName: "toggle"
                visible: chooser.toggleVisible
                anchors.verticalCenter: parent.verticalCenter
                width: 96; height: 96
                radius: 48
                color: chooser.toggleOn ? "#FFFFFF" : "transparent"
                border.color: "white"
                border.width: 6
                Rectangle {
                    anchors.centerIn: parent
                    width: 76; height: 76; radius: 38
                    visible: chooser.toggleOn
                    color: Qt.darker(chooser.tint, 1.2)
                }
                Image {
                    anchors.centerIn: parent
                    width: 56; height: 56
                    sourceSize.width: 56; sourceSize.height: 56
                    source: "qrc:/packaged/Icons/Menu/check.svg"
                    visible: chooser.toggleOn
                }
                scale: 0.9 + 0.1 * lift.value
            }
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        z: -1
        onClicked: chooser.TapRow()
    }
}
