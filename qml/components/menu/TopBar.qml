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
    height: Theme.minTapSize + Theme.gapMedium

    RoundIconButton {
        id: back
        objectName: "backControl"
        x: Theme.margin
        anchors.verticalCenter: parent.verticalCenter
        icon: Qt.resolvedUrl("qrc:/packaged/Icons/Menu/back.svg")
        onClicked: { UISounds.play(AudioManager.Click); root.backRequested(); }
    }
    Title {
        id: titleText
        anchors.left: back.right
        anchors.right: parent.right
        anchors.leftMargin: Theme.gapSmall
        anchors.rightMargin: Theme.margin + Theme.minTapSize + Theme.gapSmall
        anchors.verticalCenter: parent.verticalCenter
        font.pixelSize: Theme.headingSize
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 48
        elide: Text.ElideRight
        wrapMode: Text.NoWrap
        text: root.title
        TextID { textId: root.titleId; enabled: root.titleId.length > 0 }
    }
}
