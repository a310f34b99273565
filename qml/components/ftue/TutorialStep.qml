import QtQuick
import Game

// One tutorial step: a dim overlay with a speech card; the highlighted
// elements are lifted above it while the step shows.
//
//   TutorialStep { id: s1; text: "..."; highlight: [playButton]; next: s2 }
Item {
    id: root
    property alias text: body.text
    property alias title: heading.text
    property alias highlight: step.objectsToHighlight
    property alias next: step.nextStep
    property alias interactableDelay: step.interactableDelay
    property alias delayToNextStep: step.delayToNextStep
    property real cardY: 1200
    readonly property alias step: step

    anchors.fill: parent
    visible: false
    z: 1000

    Rectangle { anchors.fill: parent; color: Qt.rgba(0, 0, 0, 0.78) }

    Item {
        id: bubble
        x: Theme.margin
        y: root.cardY
        width: parent.width - 2 * Theme.margin
        height: column.implicitHeight + 2 * Theme.gapMedium
        opacity: 1
        Rectangle {
            anchors.fill: parent
            radius: Theme.dialogRadius
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Theme.neutralStart }
                GradientStop { position: 1; color: Theme.neutralEnd }
            }
        }
        Column {
            id: column
            x: Theme.gapMedium
            y: Theme.gapMedium
            width: parent.width - 2 * Theme.gapMedium
            spacing: Theme.gapSmall
            Title { id: heading; width: parent.width; font.pixelSize: Theme.headingSize * 0.75; visible: text.length > 0 }
            BodyText { id: body; width: parent.width; color: Theme.textPrimary; horizontalAlignment: Text.AlignHCenter }
            BodyText {
                width: parent.width
                text: "\u{1F446}"
                horizontalAlignment: Text.AlignHCenter
                opacity: step.interactable ? 1 : 0.3
            }
        }
        SimpleAnimation { id: bubbleAnim; fadeComponent: bubble; fadeTime: Theme.quick; grow: true; growTime: Theme.normal }
    }

    MouseArea { anchors.fill: parent; onClicked: step.CallNextStep() }

    FTUEStep { id: step; stepAnimation: bubbleAnim; interactableDelay: 0.6; delayToNextStep: 0.2 }
}
