import QtQuick
import Game

// "Waiting for the host" notice shown to the guests of a room.
Rectangle {
    id: root
    width: label.implicitWidth + 2 * Theme.gapLarge
    height: 112
    radius: height / 2
    color: Qt.rgba(1, 1, 1, 0.1)
    border.color: Qt.rgba(1, 1, 1, 0.2)
    border.width: 2
    Text {
        id: label
        anchors.centerIn: parent
        font.family: Theme.bodyFont
        font.weight: Font.DemiBold
        font.pixelSize: Theme.bodySize
        color: Theme.textSecondary
        TextID { textId: "MENU_WAIT_FOR_MASTER" }
    }
    // Breathes while it waits.
    opacity: 1 - 0.45 * breath.value
    Wave { id: breath; period: 1.8 }
}
