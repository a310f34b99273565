import QtQuick
import Game

// Body copy in the reading face.
Text {
    font.family: Theme.bodyFont
    font.pixelSize: Theme.bodySize
    color: Theme.textSecondary
    wrapMode: Text.WordWrap
    lineHeight: 1.15
}
