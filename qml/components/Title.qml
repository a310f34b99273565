import QtQuick
import Game

// A screen title: big rounded type with a soft drop under it. A balanced
// title that wraps breaks near its middle rather than leaving one word on its
// last line.
Text {
    id: root
    property bool balanced: false
    // Balance only a title of at most this many lines at its full size (0: any).
    property int balanceLines: 0
    // The title's lines at its full size and width (when balanced).
    readonly property int fullSizeLines: balance.lineCount
    font.family: Theme.headingFont
    font.bold: true
    font.pixelSize: Theme.titleSize
    color: Theme.textPrimary
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.WordWrap
    style: Text.Raised
    styleColor: Qt.rgba(0, 0, 0, 0.35)

    TextBalance {
        id: balance
        text: root.balanced ? root.text : ""
        font: root.font
        availableWidth: root.width
        maximumLines: root.balanceLines
    }
    leftPadding: effectiveHorizontalAlignment === Text.AlignRight ? balance.spare
               : effectiveHorizontalAlignment === Text.AlignHCenter ? balance.spare / 2 : 0
    rightPadding: effectiveHorizontalAlignment === Text.AlignLeft ? balance.spare
                : effectiveHorizontalAlignment === Text.AlignHCenter ? balance.spare / 2 : 0
}
