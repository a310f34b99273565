pragma ComponentBehavior: Bound
import QtQuick
import Game

// The language choice of the settings screen: a "PT | EN" segmented control.
// `checked` is on for Portuguese (what the settings logic sets from the
// running language, without a signal); `toggled` comes only from a tap on
// the other half.
Item {
    id: root
    property bool checked: true
    signal toggled(bool checked)

    // A tap on a half: the language shown already changes nothing.
    function choose(portuguese: bool) {
        if (portuguese !== root.checked) {
            root.checked = portuguese
            root.toggled(portuguese)
        }
    }

    readonly property int segmentWidth: 168
    implicitWidth: 2 * segmentWidth
    implicitHeight: Theme.minTapSize
    width: implicitWidth
    height: implicitHeight

    // 0 on Portuguese, 1 on English.
    EasedValue { id: side; target: root.checked ? 0 : 1; duration: Theme.quick; curve: EasedValue.OutCubic }

    Rectangle {
        id: track
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: 104
        radius: height / 2
        color: Theme.surface
        border.color: Theme.surfaceLine
        border.width: 3

        Rectangle {
            id: thumb
            objectName: "languageThumb"
            x: 6 + side.value * (root.segmentWidth - 6)
            y: 6
            width: root.segmentWidth - 6
            height: track.height - 12
            radius: height / 2
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Theme.mltStart }
                GradientStop { position: 1; color: Theme.mltEnd }
            }
        }
    }

    Row {
        anchors.fill: parent
        Repeater {
            model: [
                { name: "languagePortuguese", label: "PT", portuguese: true },
                { name: "languageEnglish", label: "EN", portuguese: false }
            ]
            Item {
                id: segment
                required property var modelData
                objectName: modelData.name
                width: root.segmentWidth
                height: root.height
                readonly property bool chosen: root.checked === segment.modelData.portuguese
                scale: press.scale
                PressResponse { id: press; pressed: tap.pressed }
                Text {
                    anchors.centerIn: parent
                    text: segment.modelData.label
                    font.family: Theme.headingFont
                    font.bold: true
                    font.pixelSize: 44
                    color: segment.chosen ? Theme.textPrimary : Theme.textSecondary
                }
                MouseArea {
                    id: tap
                    anchors.fill: parent
                    onClicked: root.choose(segment.modelData.portuguese)
                }
            }
        }
    }
}
