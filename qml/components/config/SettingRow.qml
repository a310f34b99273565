import QtQuick
import Game

// One line of the settings screen: an icon, a localised label and a control
// on the right.
Item {
    id: root
    property string labelTextId
    property string icon
    default property alias control: holder.data

    width: parent ? parent.width : 800
    height: Math.max(Theme.minTapSize, label.implicitHeight)

    Text {
        id: glyph
        anchors.verticalCenter: parent.verticalCenter
        width: 80
        text: root.icon
        font.family: "Noto Color Emoji"
        font.pixelSize: 52
    }
    Text {
        id: label
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: glyph.right
        anchors.leftMargin: Theme.gapSmall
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
