import QtQuick
import Game

// One line of the settings screen: a line icon (Icons/Settings), a localised
// label and a control on the right.
Item {
    id: root
    property string labelTextId
    property url icon
    default property alias control: holder.data

    width: parent ? parent.width : 800
    height: Math.max(Theme.minTapSize, label.implicitHeight)

    Image {
        id: glyph
        anchors.verticalCenter: parent.verticalCenter
        width: 64
        height: 64
        sourceSize.width: 64
        sourceSize.height: 64
        source: root.icon
        opacity: 0.92
    }
    Text {
        id: label
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: glyph.right
        anchors.leftMargin: Theme.gapSmall + 16
        anchors.right: holder.left
        anchors.rightMargin: Theme.gapSmall
        font.family: Theme.bodyFont
        font.weight: Font.DemiBold
        font.pixelSize: 46
        color: Theme.textPrimary
        elide: Text.ElideRight
        TextID { textId: root.labelTextId }
    }
    Item {
        id: holder
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
}
