import QtQuick
import Game

// A big home-screen choice: an icon, a label and a short hint on a gradient pill.
Item {
    id: root
    property string labelId
    property string hintId
    property url icon
    property color colorStart
    property color colorEnd
    property alias labelItem: label
    signal clicked()

    width: Theme.canvasWidth - 2 * Theme.margin
    height: 220
    TipShape.radius: height / 2
    scale: press.scale

    PressResponse { id: press; pressed: area.pressed }

    Rectangle {
        x: 6; y: 16
        width: parent.width - 12
        height: parent.height
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.3)
        visible: !area.pressed
    }
    Rectangle {
        id: pill
        width: parent.width
        height: parent.height
        y: area.pressed ? 6 : 0
        radius: height / 2
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: area.pressed ? Theme.darker(root.colorStart) : root.colorStart }
            GradientStop { position: 1; color: area.pressed ? Theme.darker(root.colorEnd) : root.colorEnd }
        }
        Rectangle {
            x: parent.height * 0.3
            y: parent.height * 0.07
            width: parent.width - parent.height * 0.6
            height: parent.height * 0.2
            radius: height / 2
            color: Qt.rgba(1, 1, 1, area.pressed ? 0.03 : 0.08)
        }
        Rectangle {
            id: disc
            x: 36
            anchors.verticalCenter: parent.verticalCenter
            width: 148; height: 148
            radius: 74
            color: Qt.rgba(1, 1, 1, 0.22)
            Image {
                anchors.centerIn: parent
                width: 84; height: 84
                sourceSize.width: 84; sourceSize.height: 84
                source: root.icon
            }
        }
        Column {
            anchors.left: disc.right
            anchors.leftMargin: Theme.gapMedium
            anchors.right: parent.right
            anchors.rightMargin: Theme.gapLarge
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Text {
                id: label
                width: parent.width
                font.family: Theme.headingFont
                font.bold: true
                font.pixelSize: 60
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 44
                color: Theme.textPrimary
                style: Text.Raised
                styleColor: Qt.rgba(0, 0, 0, 0.2)
                TextID { textId: root.labelId }
            }
            Text {
                width: parent.width
                font.family: Theme.bodyFont
                font.weight: Font.Medium
                font.pixelSize: Theme.smallSize
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: "white"
                TextID { textId: root.hintId }
            }
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: root.clicked()
    }
}
