import QtQuick
import Game

// Back control on the left and a centred screen title.
Item {
    id: root
    property string titleId
    property string title
    property alias titleItem: titleText
    property alias backItem: back
    // Width kept free at the right end (the players chip in a room).
    property real trailingSpace: 0
    signal backRequested()

    width: parent ? parent.width : Theme.canvasWidth
    // Grows with a title that takes two lines.
    height: Math.max(Theme.minTapSize + Theme.gapMedium, titleText.height + Theme.gapMedium)

    RoundIconButton {
        id: back
        objectName: "backControl"
        x: Theme.margin
        anchors.verticalCenter: parent.verticalCenter
        icon: Qt.resolvedUrl("qrc:/packaged/Icons/Menu/back.svg")
        onClicked: { UISounds.play(AudioManager.Click); root.backRequested(); }
    }
    // At title size beside the back control, on up to two lines (long game
    // names take two); a title that needs more shrinks into two.
    Title {
        id: titleText
        objectName: "screenTitle"
        readonly property bool crowded: fullSizeLines > 2
        height: crowded ? 2 * 96 : implicitHeight
        fontSizeMode: crowded ? Text.Fit : Text.FixedSize
        minimumPixelSize: 64
        balanceLines: 2
        anchors.left: back.right
        anchors.right: parent.right
        anchors.leftMargin: Theme.gapMedium
        anchors.rightMargin: Theme.margin + root.trailingSpace
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignLeft
        balanced: true
        lineHeight: 0.92
        // The fit works on the box's height: no line limit or elision then.
        maximumLineCount: crowded ? 100 : 2
        elide: crowded ? Text.ElideNone : Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        text: root.title
        TextID { textId: root.titleId; enabled: root.titleId.length > 0 }
    }
}
