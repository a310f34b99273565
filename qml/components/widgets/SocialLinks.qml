pragma ComponentBehavior: Bound
import QtQuick
import Game

// Round link buttons; each opens its own address.
Row {
    id: root
    property var links: []   // [{ label: "IG", url: "https://..." }]
    spacing: Theme.gapSmall

    SocialMediaUI { id: opener }

    Repeater {
        model: root.links
        Rectangle {
            required property var modelData
            width: Theme.minTapSize
            height: Theme.minTapSize
            radius: width / 2
            color: area.pressed ? Theme.surfaceLine : Theme.surfaceRaised
            border.color: Theme.surfaceLine
            border.width: 2
            Text {
                anchors.centerIn: parent
                text: parent.modelData.label
                color: Theme.textPrimary
                font.family: Theme.headingFont
                font.bold: true
                font.pixelSize: 44
            }
            scale: press.scale
            PressResponse { id: press; pressed: area.pressed }
            MouseArea { id: area; anchors.fill: parent; onClicked: opener.CallWebPage(parent.modelData.url) }
        }
    }
}
