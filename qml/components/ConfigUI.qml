import QtQuick
import Game

// The settings screen: a full-screen panel over the current screen.
// Place it last in a scene (so it draws on top) and open it from a button:
//
//   ConfigUI { id: settings }
//   RoundIconButton { icon: "qrc:/packaged/Icons/Menu/settings.svg"; onClicked: settings.open() }
//
// It starts closed; open() shows the stored values (without storing or
// playing anything), close() or the close button slides it away. Its icons
// are the line icons of Icons/Settings, all drawn in one style.
Item {
    id: root
    objectName: "configUI"
    width: parent ? parent.width : Theme.canvasWidth
    height: parent ? parent.height : Theme.canvasHeight
    z: 900
    // Open and closed as the screen's logic says.
    visible: logic.isOpen

    // Web addresses of the link buttons; a link without an address is hidden.
    property string privacyUrl: ""
    property string rateUrl: ""

    function open() { logic.Open() }
    function close() { logic.Close() }

    ConfigUILogic {
        id: logic
        objectName: "configLogic"
        onlineStickerToggle: stickersSwitch
        vibrationToggle: vibrationSwitch
        soundToggle: soundSwitch
        soundSlider: volumeSlider
        languageToggle: languageSwitch
        versionText: version
        sheet: sheet
        backdrop: backdrop
        sheetAnimation: sheetAnimation
        backdropAnimation: backdropAnimation
    }

    Rectangle {
        id: backdrop
        // To the window's edges, past the safe area.
        x: CanvasFrame.viewport.x
        y: CanvasFrame.viewport.y
        width: CanvasFrame.viewport.width
        height: CanvasFrame.viewport.height
        color: "black"
        opacity: 0.9
        MouseArea { anchors.fill: parent; onClicked: root.close() }
        SimpleAnimation {
            id: backdropAnimation
            fadeIn: true
            fadeComponent: backdrop
            fadeTime: Theme.quick
        }
    }

    Rectangle {
        id: sheet
        objectName: "configSheet"
        x: Theme.margin / 2
        y: 150
        width: parent.width - Theme.margin
        height: parent.height - 300
        radius: Theme.cardRadius
        border.color: Theme.surfaceLine
        border.width: 2
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.surfaceRaised }
            GradientStop { position: 1; color: Theme.backgroundBottom }
        }
        MouseArea { anchors.fill: parent }

        SimpleAnimation {
            id: sheetAnimation
            slide: true
            slidePositionAdd: Qt.point(0, 220)
            slideTime: Theme.normal
            fadeIn: true
            fadeComponent: sheet
            fadeTime: Theme.normal
        }

        // At title size on the left, level with the close control on the right.
        Text {
            id: title
            objectName: "configTitle"
            anchors.left: parent.left
            anchors.leftMargin: Theme.gapLarge
            anchors.right: closeButton.left
            anchors.rightMargin: Theme.gapSmall
            anchors.verticalCenter: closeButton.verticalCenter
            elide: Text.ElideRight
            font.family: Theme.headingFont
            font.bold: true
            font.pixelSize: Theme.titleSize
            color: Theme.textPrimary
            style: Text.Raised
            styleColor: Qt.rgba(0, 0, 0, 0.35)
            TextID { textId: "CONFIG_TITLE" }
        }

        Rectangle {
            id: closeButton
            objectName: "configClose"
            width: Theme.minTapSize
            height: Theme.minTapSize
            radius: width / 2
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: Theme.gapSmall + 8
            color: closeArea.pressed ? Theme.surfaceLine : Qt.rgba(1, 1, 1, 0.08)
            scale: closePress.scale
            PressResponse { id: closePress; pressed: closeArea.pressed }
            Image {
                anchors.centerIn: parent
                width: 64
                height: 64
                sourceSize.width: 64
                sourceSize.height: 64
                source: "qrc:/packaged/Icons/Menu/close.svg"
            }
            MouseArea { id: closeArea; anchors.fill: parent; onClicked: root.close() }
        }

        // The switches scroll when the link buttons leave them too little room.
        Flickable {
            id: rowsView
            objectName: "configRows"
            x: Theme.margin
            y: title.y + title.height + Theme.gapLarge
            width: parent.width - 2 * Theme.margin
            height: (links.height > 0 ? links.y - Theme.gapMedium : version.y - Theme.gapSmall) - y
            contentHeight: rows.height
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Column {
                id: rows
                width: parent.width
                spacing: Theme.gapMedium

                SettingRow {
                    labelTextId: "CONFIG_SOUND"
                    icon: "qrc:/packaged/Icons/Settings/sound.svg"
                    SettingSwitch {
                        id: soundSwitch
                        objectName: "soundToggle"
                        onToggled: (on) => logic.ToggleSound(on)
                    }
                }
                SettingRow {
                    labelTextId: "CONFIG_VOLUME"
                    icon: "qrc:/packaged/Icons/Settings/volume.svg"
                    VolumeSlider {
                        id: volumeSlider
                        objectName: "soundSlider"
                        width: 440
                        interactive: soundSwitch.checked
                        opacity: soundSwitch.checked ? 1 : Theme.inactiveOpacity
                        onMoved: (v) => logic.SlideSound(v)
                        onReleased: UISounds.play(AudioManager.Click)
                    }
                }
                SettingRow {
                    labelTextId: "CONFIG_VIBRATION"
                    icon: "qrc:/packaged/Icons/Settings/vibration.svg"
                    SettingSwitch {
                        id: vibrationSwitch
                        objectName: "vibrationToggle"
                        onToggled: (on) => logic.ToggleVibration(on)
                    }
                }
                SettingRow {
                    labelTextId: "CONFIG_STICKERS"
                    icon: "qrc:/packaged/Icons/Settings/stickers.svg"
                    SettingSwitch {
                        id: stickersSwitch
                        objectName: "onlineStickerToggle"
                        onToggled: (on) => logic.ToggleOnlineStickers(on)
                    }
                }
                SettingRow {
                    labelTextId: "CONFIG_NOTIFICATIONS"
                    icon: "qrc:/packaged/Icons/Settings/notifications.svg"
                    SettingSwitch {
                        objectName: "notificationsToggle"
                        checked: ServicesSettings.notifications
                        onToggled: (on) => {
                            ServicesSettings.notifications = on
                            UISounds.play(on ? AudioManager.ToggleOn : AudioManager.ToggleOff)
                        }
                    }
                }
                SettingRow {
                    labelTextId: "CONFIG_ANALYTICS"
                    icon: "qrc:/packaged/Icons/Settings/analytics.svg"
                    SettingSwitch {
                        objectName: "analyticsToggle"
                        checked: ServicesSettings.analytics
                        onToggled: (on) => {
                            ServicesSettings.analytics = on
                            UISounds.play(on ? AudioManager.ToggleOn : AudioManager.ToggleOff)
                        }
                    }
                }

                Rectangle { width: parent.width; height: 2; color: Theme.surfaceLine }

                SettingRow {
                    labelTextId: "CONFIG_LANGUAGE"
                    icon: "qrc:/packaged/Icons/Settings/language.svg"
                    LanguageSegments {
                        id: languageSwitch
                        objectName: "languageToggle"
                        onToggled: (on) => logic.LanguageToggle(on)
                    }
                }
            }

        }

        Column {
            id: links
            anchors.bottom: version.top
            anchors.bottomMargin: Theme.gapMedium
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - 2 * Theme.margin
            spacing: Theme.gapSmall

            PillButton {
                width: parent.width
                visible: root.rateUrl.length > 0
                colorStart: Theme.nhieStart
                colorEnd: Theme.nhieEnd
                iconSource: "qrc:/packaged/Icons/Settings/star.svg"
                TextID { textId: "CONFIG_RATE" }
                onClicked: logic.CallWebPage(root.rateUrl)
            }
            PillButton {
                width: parent.width
                visible: root.privacyUrl.length > 0
                colorStart: Theme.surfaceLine
                colorEnd: Theme.surfaceRaised
                fontSize: Theme.bodySize
                TextID { textId: "CONFIG_PRIVACY" }
                onClicked: logic.CallWebPage(root.privacyUrl)
            }
        }

        Text {
            id: version
            objectName: "versionText"
            anchors.bottom: parent.bottom
            anchors.bottomMargin: Theme.gapMedium
            anchors.horizontalCenter: parent.horizontalCenter
            font.family: Theme.bodyFont
            font.pixelSize: Theme.smallSize
            color: Theme.textMuted
        }
    }
}
