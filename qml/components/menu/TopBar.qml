import QtQuick
import Game

// Back control on the left and a centred screen title.
Item {
    id: root
    property string titleId
    property string title
    property alias titleItem: titleText
    property alias backItem: back
    signal backRequested()

    width: parent ? parent.width : Theme.canvasWidth
    // Grows with a title that takes two lines.
    height: Math.max(Theme.minTapSize + Theme.gapMedium, titleText.implicitHeight + Theme.gapMedium)

    RoundIconButton {
        id: back
        objectName: "backControl"
        x: Theme.margin
        anchors.verticalCenter: parent.verticalCenter
        icon: Qt.resolvedUrl("qrc:/packaged/Icons/Menu/back.svg")
        onClicked: { UISounds.play(AudioManager.Click); root.backRequested(); }
    }
    // At title size beside the back control, on up to two lines (long game
    // names take two).
    Title {
        id: titleText
        anchors.left: back.right
        anchors.right: parent.right
        anchors.leftMargin: Theme.gapMedium
        anchors.rightMargin: Theme.margin
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignLeft
        balanced: true
        lineHeight: 0.92
        maximumLineCount: 2
        elide: Text.ElideRight
        text: root.title
        TextID { textId: root.titleId; enabled: root.titleId.length > 0 }
    }
}
