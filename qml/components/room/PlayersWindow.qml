pragma ComponentBehavior: Bound
import QtQuick
import Game

// The room's players window: a chip at the top right with the player count
// and the room name, a pull-down list of the players (host badge, the local
// player in its own colour) over a shade, and the arrival banners sliding in
// from the right edge. Nicknames and room names come from other devices:
// always plain text. Gone on a single device.
Item {
    id: root
    anchors.fill: parent
    z: 1500

    // Light enough to read on the window's dark rows.
    property color localPlayerColor: Theme.warning

    FriendArea {
        id: area
        objectName: "friendArea"
        panelHeight: panel.height
        rowHeight: 120
        rowSpacing: 16
        slideTime: Theme.normal
        playerJoinPopupSistance: 130
        bannerWidth: 600
        animationTime: Theme.normal
        stoppedTime: 2.0
    }

    // The shade behind the open window.
    Rectangle {
        objectName: "playersBackPanel"
        anchors.fill: parent
        color: "black"
        opacity: area.shadeOpacity
        visible: area.backPanelShown
        MouseArea { anchors.fill: parent; onClicked: area.MenuButton() }
    }

    // The window: it hangs above the screen when closed and slides down.
    Rectangle {
        id: panel
        objectName: "playersPanel"
        z: 2
        x: Theme.margin
        y: -area.panelY - height
        width: parent.width - 2 * Theme.margin
        height: header.height + roomLine.height + list.height + 2 * Theme.gapMedium + Theme.gapSmall
        radius: Theme.cardRadius
        color: Theme.surface
        border.color: Theme.surfaceLine
        border.width: 3

        Row {
            id: header
            x: Theme.gapLarge
            y: Theme.gapMedium
            height: 110
            spacing: Theme.gapSmall
            Text {
                anchors.verticalCenter: parent.verticalCenter
                font.family: Theme.headingFont
                font.bold: true
                font.pixelSize: Theme.buttonTextSize
                color: Theme.textPrimary
                TextID { textId: "MP_PLAYERS" }
            }
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(80, countText.implicitWidth + 40)
                height: 80
                radius: 40
                color: Theme.nhieStart
                Text {
                    id: countText
                    objectName: "totalPlayersText"
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    font.family: Theme.bodyFont
                    font.bold: true
                    font.pixelSize: Theme.bodySize
                    color: Theme.textPrimary
                    text: area.totalPlayersText
                }
            }
        }

        // Under the title, clear of the open/close chip, which stays over the
        // window's top right corner. The label removes itself on a single
        // device: its line then takes no room.
        Item {
            id: roomLine
            anchors.left: header.left
            anchors.top: header.bottom
            width: parent.width - 2 * Theme.gapLarge
            height: childrenRect.height
            Text {
                objectName: "roomNameLabel"
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: Theme.bodyFont
                font.pixelSize: Theme.smallSize
                color: Theme.textSecondary
                RoomName { id: roomName; objectName: "roomName" }
                text: roomName.text
            }
        }

        ListView {
            id: list
            objectName: "playersList"
            x: Theme.gapLarge
            anchors.top: roomLine.bottom
            anchors.topMargin: Theme.gapSmall
            width: parent.width - 2 * Theme.gapLarge
            height: Math.max(0, area.listHeight)
            spacing: area.rowSpacing
            interactive: area.scrollEnabled
            clip: true
            model: area.players
            delegate: Rectangle {
                id: row
                required property int index
                required property string name
                required property bool isHost
                required property bool isLocal
                width: list.width
                height: area.rowHeight
                radius: height / 2
                color: Qt.rgba(1, 1, 1, row.isLocal ? 0.14 : 0.07)
                // The rows come in one after another.
                opacity: entrance.progress
                transform: Translate { y: entrance.offset }
                EntranceMotion { id: entrance; order: row.index; rise: 32 }
                Text {
                    anchors.left: parent.left
                    anchors.leftMargin: Theme.gapLarge
                    anchors.right: badge.left
                    anchors.rightMargin: Theme.gapSmall
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.family: Theme.bodyFont
                    font.weight: Font.DemiBold
                    font.pixelSize: Theme.bodySize
                    color: row.isLocal ? root.localPlayerColor : Theme.textPrimary
                    text: row.name
                }
                Rectangle {
                    id: badge
                    visible: row.isHost
                    anchors.right: parent.right
                    anchors.rightMargin: Theme.gapMedium
                    anchors.verticalCenter: parent.verticalCenter
                    width: hostText.implicitWidth + 48
                    height: 72
                    radius: 36
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: Theme.mltStart }
                        GradientStop { position: 1; color: Theme.mltEnd }
                    }
                    Text {
                        id: hostText
                        anchors.centerIn: parent
                        font.family: Theme.bodyFont
                        font.bold: true
                        font.pixelSize: Theme.smallSize
                        color: Theme.textPrimary
                        TextID { textId: "MP_HOST" }
                    }
                }
            }
        }
    }

    // The open/close chip at the top right, beside the screen's title; over
    // the open window, as its close control.
    Rectangle {
        id: chip
        objectName: "playersButton"
        z: 3
        anchors.right: parent.right
        anchors.rightMargin: Theme.margin
        y: Theme.margin + (Theme.minTapSize + Theme.gapMedium - height) / 2
        width: Math.max(Theme.minTapSize + Theme.gapSmall, chipRow.implicitWidth + 2 * Theme.gapSmall)
        height: Theme.minTapSize - Theme.gapSmall
        radius: height / 2
        color: Qt.rgba(1, 1, 1, 0.12)
        border.color: Qt.rgba(1, 1, 1, 0.25)
        border.width: 2
        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: Theme.gapSmall / 2
            Image {
                anchors.verticalCenter: parent.verticalCenter
                width: 52; height: 52
                sourceSize.width: 52; sourceSize.height: 52
                source: "qrc:/packaged/Icons/Menu/group.svg"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                font.family: Theme.bodyFont
                font.bold: true
                font.pixelSize: Theme.bodySize
                color: Theme.textPrimary
                text: area.totalPlayersText
            }
        }
        scale: chipPress.scale
        PressResponse { id: chipPress; pressed: chipArea.pressed }
        // A full tap target around the slimmer chip.
        MouseArea {
            id: chipArea
            anchors.centerIn: parent
            width: parent.width
            height: Math.max(parent.height, Theme.minTapSize)
            onClicked: { UISounds.play(AudioManager.Click); area.MenuButton(); }
        }
    }

    // Arrival banners: slot 0 under the chip, the next ones below it.
    Repeater {
        model: area.banners
        delegate: Rectangle {
            id: banner
            required property string text
            required property real positionY
            required property real offsetX
            objectName: "playerJoinBanner"
            x: root.width + banner.offsetX
            y: chip.y + chip.height + Theme.gapSmall - banner.positionY
            width: area.bannerWidth
            height: 110
            radius: height / 2
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Theme.nhieStart }
                GradientStop { position: 1; color: Theme.nhieEnd }
            }
            Text {
                anchors.fill: parent
                anchors.leftMargin: Theme.gapMedium
                anchors.rightMargin: Theme.gapMedium
                verticalAlignment: Text.AlignVCenter
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: Theme.bodyFont
                font.bold: true
                font.pixelSize: Theme.bodySize
                color: Theme.textPrimary
                text: banner.text
            }
        }
    }
}
