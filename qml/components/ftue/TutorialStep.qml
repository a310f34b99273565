import QtQuick
import Game

// One tutorial step: a dim overlay with a speech card; the highlighted
// elements show undimmed through holes in the overlay, ringed, while the
// step shows. A tap anywhere (after a short delay) moves on.
//
//   TutorialStep { id: s1; textId: "FTUE_HOME_SINGLE"; highlight: [playButton]; next: s2 }
Item {
    id: root
    objectName: "tutorialStep"
    property string textId: ""
    property string titleTextId: ""
    // Texts not in the language table (developer screens); ids win when set.
    property string text: ""
    property string title: ""
    property alias highlight: step.objectsToHighlight
    property alias next: step.nextStep
    property alias interactableDelay: step.interactableDelay
    property alias delayToNextStep: step.delayToNextStep
    // Where the speech card sits; pick a place that leaves the highlighted
    // elements in sight.
    property real cardY: 1200
    readonly property alias step: step
    readonly property alias message: body

    anchors.fill: parent
    visible: false
    z: 1000

    FTUEOverlay {
        objectName: "ftueOverlay"
        // To the window's edges, past the safe area.
        x: CanvasFrame.viewport.x
        y: CanvasFrame.viewport.y
        width: CanvasFrame.viewport.width
        height: CanvasFrame.viewport.height
        color: Qt.rgba(0, 0, 0, 0.8)
        step: root.step
        // The dimming eases in, unless a step before it kept the screen dim.
        opacity: dim.progress
        EntranceMotion { id: dim; objectName: "tutorialDim"; duration: Theme.normal; instant: root.step.continued }
    }

    Item {
        id: bubble
        // Above the highlight rings (they sit at the step's sorting order).
        z: 200
        x: Theme.margin
        y: root.cardY
        width: parent.width - 2 * Theme.margin
        height: column.implicitHeight + 2 * Theme.gapMedium
        Rectangle {
            y: 14
            width: parent.width
            height: parent.height
            radius: Theme.dialogRadius
            color: Qt.rgba(0, 0, 0, 0.35)
        }
        Rectangle {
            anchors.fill: parent
            radius: Theme.dialogRadius
            border.color: Qt.rgba(1, 1, 1, 0.18)
            border.width: 2
            gradient: Gradient {
                GradientStop { position: 0; color: Theme.surfaceRaised }
                GradientStop { position: 1; color: Theme.surface }
            }
        }
        Column {
            id: column
            x: Theme.gapMedium
            y: Theme.gapMedium
            width: parent.width - 2 * Theme.gapMedium
            spacing: Theme.gapSmall
            Title {
                id: heading
                width: parent.width
                font.pixelSize: 64
                visible: root.titleTextId.length > 0 || root.title.length > 0
                text: root.title
                TextID { textId: root.titleTextId; enabled: root.titleTextId.length > 0 }
            }
            BodyText {
                id: body
                objectName: "tutorialText"
                width: parent.width
                font.pixelSize: 46
                color: Theme.textPrimary
                horizontalAlignment: Text.AlignHCenter
                text: root.text
                TextID { textId: root.textId; enabled: root.textId.length > 0 }
            }
            BodyText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: Theme.smallSize
                color: Theme.textMuted
                opacity: step.interactable ? 1 : 0.35
                TextID { textId: "FTUE_TAP" }
            }
        }
        SimpleAnimation { id: bubbleAnim; fadeComponent: bubble; fadeTime: Theme.quick; grow: true; growTime: Theme.normal }
    }

    MouseArea { anchors.fill: parent; onClicked: step.CallNextStep() }

    FTUEStep { id: step; stepAnimation: bubbleAnim; interactableDelay: 0.6; delayToNextStep: 0.2 }
}
