import QtQuick
import Game

// A screen title: big rounded type with a soft drop under it.
Text {
    id: root
    font.family: Theme.headingFont
    font.bold: true
    font.pixelSize: Theme.titleSize
    color: Theme.textPrimary
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.WordWrap
    style: Text.Raised
    styleColor: Qt.rgba(0, 0, 0, 0.35)
}
