import QtQuick
import Game

// The house clip on screen: its picture over the whole canvas, an "Ad" chip
// with the time left to the bonus, a close control at all times (closing
// before the end skips the bonus) and, once the clip has played to its end,
// the control that collects it.
Item {
    id: root
    objectName: "houseAdView"
    property HouseAdProvider provider
    readonly property bool showing: provider !== null && provider.showing
    visible: showing
    // Fades in each time a clip comes on (on the device's frames).
    opacity: fadeIn.progress
    EntranceMotion { id: fadeIn; duration: Theme.quick }

    // Taps never reach the game behind.
    MouseArea { anchors.fill: parent }

    // While the clip is on, the back key closes it (never the game behind);
    // the keys go back where they were when it ends.
    property Item focusBefore: null
    onShowingChanged: {
        if (showing) {
            focusBefore = Window.activeFocusItem;
            if (focusBefore) {
                forceActiveFocus();
            }
        } else if (focusBefore) {
            focusBefore.forceActiveFocus();
            focusBefore = null;
        }
    }
    Keys.onReleased: function(event) {
        if (event.key === Qt.Key_Back || event.key === Qt.Key_Escape) {
            event.accepted = true;
            if (root.provider) {
                root.provider.Close();
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.backgroundTop }
            GradientStop { position: 1; color: Theme.backgroundBottom }
        }
    }

    HouseAdPicture {
        objectName: "houseAdPicture"
        anchors.fill: parent
        provider: root.provider
    }

    // Top bar: the chip and the close control.
    Rectangle {
        id: chip
        x: Theme.margin
        y: Theme.margin + 8
        height: 88
        width: chipRow.implicitWidth + 56
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.55)
        border.color: Qt.rgba(1, 1, 1, 0.25)
        border.width: 2
        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 20
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: adLabel.implicitWidth + 28
                height: 52
                radius: 12
                color: Theme.warning
                Text {
                    id: adLabel
                    anchors.centerIn: parent
                    font.family: Theme.bodyFont
                    font.weight: Font.ExtraBold
                    font.pixelSize: Theme.minTextSize
                    color: "#2A0E4A"
                    TextID { textId: "RV_AD_LABEL" }
                }
            }
            Text {
                objectName: "houseAdCountdown"
                anchors.verticalCenter: parent.verticalCenter
                font.family: Theme.bodyFont
                font.weight: Font.Bold
                font.pixelSize: Theme.smallSize + 4
                color: "white"
                text: root.provider && root.provider.finished
                      ? earnedWord.text
                      : rewardInWord.text.replace("{0}", root.provider ? root.provider.secondsLeft : 0)
                // Kept in the tree (see-through) so their labels follow the language.
                Text { id: rewardInWord; opacity: 0; width: 0; TextID { textId: "RV_REWARD_IN" } }
                Text { id: earnedWord; opacity: 0; width: 0; TextID { textId: "RV_REWARD_EARNED" } }
            }
        }
    }

    RoundIconButton {
        id: closeControl
        objectName: "houseAdClose"
        anchors.right: parent.right
        anchors.rightMargin: Theme.margin
        anchors.verticalCenter: chip.verticalCenter
        icon: "qrc:/packaged/Icons/Menu/close.svg"
        fill: Qt.rgba(0, 0, 0, 0.55)
        onClicked: root.provider.Close()
    }

    Text {
        objectName: "houseAdEarlyHint"
        visible: root.provider !== null && !root.provider.finished
        anchors.right: closeControl.right
        anchors.top: closeControl.bottom
        anchors.topMargin: 12
        font.family: Theme.bodyFont
        font.weight: Font.Medium
        font.pixelSize: Theme.minTextSize
        color: Qt.rgba(1, 1, 1, 0.85)
        style: Text.Outline
        styleColor: Qt.rgba(0, 0, 0, 0.4)
        TextID { textId: "RV_CLOSE_EARLY" }
    }

    // Progress along the bottom, then the collect control.
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 14
        color: Qt.rgba(1, 1, 1, 0.15)
        Rectangle {
            height: parent.height
            width: parent.width * (root.provider ? root.provider.progress : 0)
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Theme.nhieStart }
                GradientStop { position: 1; color: Theme.mltStart }
            }
        }
    }

    PillButton {
        id: collect
        objectName: "houseAdCollect"
        visible: root.provider !== null && root.provider.finished
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 180
        width: Math.max(720, implicitWidth)
        colorStart: Theme.success
        colorEnd: Qt.darker(Theme.success, 1.3)
        iconText: "✓"
        TextID { textId: "RV_COLLECT" }
        onClicked: root.provider.Close()
        // Grows in when the reward is earned (its own scale stays the press response).
        transform: Scale {
            origin.x: collect.width / 2
            origin.y: collect.height / 2
            xScale: 0.6 + 0.4 * collectIn.progress
            yScale: 0.6 + 0.4 * collectIn.progress
        }
        EntranceMotion { id: collectIn; duration: 0.26 }
    }
}
