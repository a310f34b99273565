import QtQuick
import Game

// The AI category creation screen of the category screen: type a theme or
// pick a suggestion, read the generated description and samples, confirm.
Item {
    id: root
    property GameCategoryManager manager
    property alias creation: creation
    anchors.fill: parent
    visible: false

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.backgroundTop }
            GradientStop { position: 1; color: Theme.backgroundBottom }
        }
    }

    TopBar {
        id: topBar
        y: Theme.margin
        titleId: "MENU_AI_TITLE"
        onBackRequested: creation.BackButton()
    }
    BodyText {
        id: subtitle
        anchors.top: topBar.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width - 2 * Theme.margin
        horizontalAlignment: Text.AlignHCenter
        color: Theme.textMuted
        TextID { textId: "MENU_AI_SUB" }
    }

    // The theme field and its send control.
    Rectangle {
        id: field
        objectName: "aiThemeField"
        anchors.top: subtitle.bottom
        anchors.topMargin: Theme.gapLarge
        x: Theme.margin
        width: parent.width - 2 * Theme.margin
        height: 176
        radius: height / 2
        color: Theme.surfaceRaised
        border.color: input.activeFocus ? Theme.neutralStart : Theme.surfaceLine
        border.width: 4
        opacity: creation.inputEditable ? 1 : 0.6

        TextInput {
            id: input
            objectName: "aiThemeInput"
            anchors.left: parent.left
            anchors.right: send.left
            anchors.leftMargin: 64
            anchors.rightMargin: Theme.gapSmall
            anchors.verticalCenter: parent.verticalCenter
            font.family: Theme.bodyFont
            font.pixelSize: 50
            color: Theme.textPrimary
            clip: true
            maximumLength: 25
            readOnly: !creation.inputEditable
            onAccepted: creation.EndEditCategoryInputField(text)
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: input.width
                visible: input.text.length === 0
                font.family: Theme.bodyFont
                font.pixelSize: 50
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 34
                elide: Text.ElideRight
                color: Theme.textMuted
                TextID { textId: "GPT_INPUT_PLACEHOLDER" }
            }
        }
        Rectangle {
            id: send
            objectName: "aiThemeSend"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            width: 144; height: 144; radius: 72
            visible: creation.canDrive
            opacity: input.text.length > 0 && creation.inputEditable ? 1 : 0.45
            gradient: Gradient {
                GradientStop { position: 0; color: Theme.neutralStart }
                GradientStop { position: 1; color: Theme.mltStart }
            }
            Image {
                anchors.centerIn: parent
                width: 76; height: 76
                sourceSize.width: 76; sourceSize.height: 76
                source: "qrc:/packaged/Icons/Menu/sparkle.svg"
            }
            scale: sendPress.scale
            PressResponse { id: sendPress; pressed: sendArea.pressed }
            MouseArea {
                id: sendArea
                anchors.fill: parent
                enabled: creation.inputEditable
                onClicked: creation.EndEditCategoryInputField(input.text)
            }
        }
    }

    BodyText {
        id: ideasTitle
        anchors.top: field.bottom
        anchors.topMargin: Theme.gapLarge
        x: Theme.margin
        font.weight: Font.DemiBold
        color: Theme.textSecondary
        TextID { textId: "GPT_SUGGESTIONS_TITLE" }
    }

    Flow {
        id: suggestions
        objectName: "aiSuggestions"
        anchors.top: ideasTitle.bottom
        anchors.topMargin: Theme.gapMedium
        x: Theme.margin
        width: parent.width - 2 * Theme.margin
        spacing: Theme.gapSmall
    }

    PillButton {
        objectName: "aiMoreSuggestions"
        anchors.top: suggestions.bottom
        anchors.topMargin: Theme.gapLarge
        anchors.horizontalCenter: parent.horizontalCenter
        width: 640
        height: 144
        fontSize: 46
        visible: creation.canDrive
        colorStart: Theme.surfaceRaised
        colorEnd: Theme.surfaceLine
        iconText: "↻"
        TextID { textId: "GPT_MORE_SUGGESTIONS" }
        onClicked: creation.ResetSuggestionsLayoutButton()
    }

    Component {
        id: suggestionTemplate
        Rectangle {
            id: chip
            width: Math.min(label.implicitWidth + 88, parent ? parent.width : Theme.canvasWidth - 2 * Theme.margin)
            height: 132
            radius: height / 2
            color: area.pressed ? Theme.surfaceLine : Qt.rgba(1, 1, 1, 0.1)
            border.color: Qt.rgba(1, 1, 1, 0.22)
            border.width: 3
            scale: press.scale
            AISugestionButton { id: logic }
            PressResponse { id: press; pressed: area.pressed }
            Text {
                id: label
                anchors.centerIn: parent
                width: Math.min(implicitWidth, chip.width - 88)
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: logic.sugestionText
                font.family: Theme.bodyFont
                font.weight: Font.DemiBold
                font.pixelSize: 44
                color: Theme.textPrimary
            }
            MouseArea {
                id: area
                anchors.fill: parent
                enabled: logic.pressable
                onClicked: { UISounds.play(AudioManager.Click); logic.Press(); }
            }
        }
    }

    // The generated category: name, description and samples, and the
    // confirm control.
    Item {
        id: sheet
        anchors.fill: parent
        z: 50

        Rectangle {
            anchors.fill: parent
            color: "black"
            opacity: 0.7 * info.alpha
            MouseArea {
                anchors.fill: parent
                enabled: info.showing
            }
        }

        Item {
            id: card
            objectName: "aiInfoCard"
            visible: false
            width: parent.width
            height: 1580
            x: info.anchoredPosition.x
            y: sheet.height - info.anchoredPosition.y
            opacity: info.alpha

            CategoryInfo {
                id: info
                objectName: "aiCategoryInfo"
                showHideAnimationDuration: Theme.normal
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
                id: disc
                anchors.horizontalCenter: parent.horizontalCenter
                y: 70
                width: 140; height: 140; radius: 70
                gradient: Gradient {
                    GradientStop { position: 0; color: Theme.neutralStart }
                    GradientStop { position: 1; color: Theme.mltStart }
                }
                Image {
                    anchors.centerIn: parent
                    width: 96; height: 96
                    sourceSize.width: 96; sourceSize.height: 96
                    source: "qrc:/packaged/Icons/Menu/sparkle.svg"
                }
            }
            Title {
                id: nameLabel
                objectName: "aiInfoName"
                anchors.top: disc.bottom
                anchors.topMargin: Theme.gapSmall
                x: Theme.margin
                width: parent.width - 2 * Theme.margin
                font.pixelSize: 68
                textFormat: Text.PlainText
                text: creation.infoName
            }
            Flickable {
                id: scroll
                anchors.top: nameLabel.bottom
                anchors.topMargin: Theme.gapMedium
                anchors.bottom: buttons.top
                anchors.bottomMargin: Theme.gapMedium
                x: Theme.margin
                width: parent.width - 2 * Theme.margin
                contentHeight: body.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                BodyText {
                    id: body
                    objectName: "aiInfoDescription"
                    width: scroll.width
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.textSecondary
                    lineHeight: 1.15
                    text: creation.infoDescription
                }
            }
            Column {
                id: buttons
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 96
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: Theme.gapSmall
                PillButton {
                    objectName: "aiConfirm"
                    width: card.width - 2 * Theme.margin
                    visible: creation.canDrive
                    colorStart: Theme.success
                    colorEnd: Qt.darker(Theme.success, 1.3)
                    iconText: "✓"
                    TextID { textId: "GPT_CONFIRM" }
                    onClicked: { UISounds.play(AudioManager.Confirm); creation.FinalizeCategoryCreation(); }
                }
                PillButton {
                    objectName: "aiInfoClose"
                    width: card.width - 2 * Theme.margin
                    height: 144
                    fontSize: 46
                    visible: creation.canDrive
                    colorStart: Theme.surface
                    colorEnd: Theme.surfaceLine
                    TextID { textId: "GPT_INFO_CLOSE" }
                    onClicked: info.HideInfoButton()
                }
            }
        }
    }

    AISugestions_SO {
        id: ideas
        resourceName: "AI/suggestions"
    }

    GPTCategoryCreation {
        id: creation
        objectName: "gptCategoryCreation"
        gameCategoryManager: root.manager
        sugestionsNumber: 10
        aiSugestions: ideas
        sugestionsParent: suggestions
        sugestionButtonTemplate: suggestionTemplate
        info: info
        createErroDialog: createError
        noConnectionDialog: noConnection
        leaveRoomDialog: leaveRoom
    }

    DialogRecord {
        id: createError
        objectName: "aiCreateErrorDialog"
        type: DialogTypes.Error
        textID: "GPT_CREATE_ERROR"
        button1TextID: "DIALOG_OK"
    }
    DialogRecord {
        id: noConnection
        objectName: "aiNoConnectionDialog"
        type: DialogTypes.Warning
        textID: "GPT_NO_CONNECTION"
        button1TextID: "DIALOG_OK"
    }
    DialogRecord {
        id: leaveRoom
        objectName: "aiLeaveRoomDialog"
        type: DialogTypes.Warning
        textID: "GPT_LEAVE_ROOM_TEXT"
        button1TextID: "MENU_LEAVE_STAY"
        hasButton2: true
        button2TextID: "MENU_LEAVE_GO"
    }
}
