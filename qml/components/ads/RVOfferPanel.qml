import QtQuick
import Game

// The offer panel: a card over a dark backdrop with the video sign, the
// title, the offer text, a two-column grid of category tiles and the
// decline control. Hidden until an offer opens; reused for every offer.
Item {
    id: root
    objectName: "rvOfferPanel"
    property alias dialog: panelLogic
    property alias content: grid
    property alias info: infoCard.info
    property color accentStart: Theme.nhieStart
    property color accentEnd: Theme.nhieEnd
    property bool locked: false
    property string offerText
    signal declined()

    anchors.fill: parent
    visible: false

    Rectangle {
        id: backdrop
        anchors.fill: parent
        color: "black"
        opacity: 0
        // The game behind takes no taps while the offer is open.
        MouseArea { anchors.fill: parent }
    }

    Item {
        id: card
        objectName: "rvOfferCard"
        width: Theme.dialogWidth + 80
        height: body.y + body.implicitHeight + Theme.gapLarge
        anchors.centerIn: parent
        anchors.verticalCenterOffset: 70
        transformOrigin: Item.Center

        Rectangle {
            y: 18
            width: parent.width
            height: parent.height
            radius: Theme.dialogRadius
            color: Qt.rgba(0, 0, 0, 0.35)
        }
        Rectangle {
            anchors.fill: parent
            radius: Theme.dialogRadius
            border.color: Theme.surfaceLine
            border.width: 2
            gradient: Gradient {
                GradientStop { position: 0; color: Theme.surfaceRaised }
                GradientStop { position: 1; color: Theme.surface }
            }
            clip: true
            // A glow of the game's colours behind the title.
            Rectangle {
                width: parent.width
                height: 420
                opacity: 0.35
                gradient: Gradient {
                    GradientStop { position: 0; color: root.accentStart }
                    GradientStop { position: 1; color: "transparent" }
                }
            }
        }

        DialogSign {
            id: sign
            anchors.horizontalCenter: parent.horizontalCenter
            y: -height / 2
            source: "qrc:/packaged/Icons/Dialog/RewardedVideo.svg"
            color: root.accentStart
        }

        Column {
            id: body
            x: 56
            y: sign.height / 2 + Theme.gapMedium
            width: parent.width - 112
            spacing: 32

            Text {
                id: title
                objectName: "rvOfferTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                font.family: Theme.headingFont
                font.bold: true
                font.pixelSize: 68
                color: Theme.textPrimary
                wrapMode: Text.WordWrap
                TextID { textId: "RV_OFFER_TITLE" }
            }

            Text {
                objectName: "rvOfferText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.StyledText
                wrapMode: Text.WordWrap
                font.family: Theme.bodyFont
                font.pixelSize: Theme.bodySize
                lineHeight: 1.15
                color: Theme.textSecondary
                text: root.offerText
            }

            Grid {
                id: grid
                objectName: "rvCategoryContent"
                columns: 2
                spacing: 20
                width: parent.width
                enabled: !root.locked
            }

            PillButton {
                objectName: "rvDecline"
                width: parent.width
                height: 144
                fontSize: 46
                enabled: !root.locked
                colorStart: Theme.surfaceLine
                colorEnd: Theme.surfaceRaised
                TextID { textId: "RV_OFFER_DECLINE" }
                onClicked: { UISounds.play(AudioManager.Click); root.declined(); }
            }
        }
    }

    InfoCard { id: infoCard }

    Dialog {
        id: panelLogic
        objectName: "rvOfferDialog"
        showHideAnimationDuration: Theme.normal
        card: card
        panel: backdrop
    }
}
