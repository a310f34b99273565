import QtQuick
import Game

// One first-time tip: a light dim with the highlighted elements showing
// through it, ringed in their own shape, and a speech bubble pointing at
// them from below or above, whichever side keeps them and the items in
// keepClear (the screen's title) in sight. The tip takes no tap for itself:
// a tap anywhere goes on to the screen and ends the tip, and the tip ends by
// itself after dismissAfter seconds.
//
//   TutorialStep { textId: "FTUE_HOME_SINGLE"; highlight: [playButton]; keepClear: [title] }
Item {
    id: root
    objectName: "tutorialStep"
    property string textId: ""
    property string titleTextId: ""
    // Fill the text's placeholders ("{0}", ...), e.g. with a button's label.
    property alias textArgs: bodyId.args
    // Texts not in the language table (developer screens); ids win when set.
    property string text: ""
    property string title: ""
    property alias highlight: step.objectsToHighlight
    property alias keepClear: step.keepClear
    property alias next: step.nextStep
    property alias interactableDelay: step.interactableDelay
    property alias delayToNextStep: step.delayToNextStep
    property alias dismissAfter: step.dismissAfter
    readonly property alias step: step
    readonly property alias message: body
    readonly property alias bubble: bubble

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
        color: Qt.rgba(0, 0, 0, 0.7)
        step: root.step
        // The dimming eases in, unless a step before it kept the screen dim.
        opacity: dim.progress
        EntranceMotion { id: dim; objectName: "tutorialDim"; duration: Theme.normal; instant: root.step.continued }
    }

    Item {
        id: bubble
        objectName: "tutorialBubble"
        // Above the highlight rings (they sit at the step's sorting order).
        z: 200
        x: Theme.margin
        y: step.bubbleY
        width: parent.width - 2 * Theme.margin
        height: Math.max(Theme.minTapSize, column.implicitHeight + 2 * Theme.gapMedium)

        Rectangle {
            y: 14
            width: parent.width
            height: parent.height
            radius: Theme.dialogRadius
            color: Qt.rgba(0, 0, 0, 0.35)
        }
        // The pointer, on the edge that faces the highlighted elements.
        Rectangle {
            width: 44
            height: 44
            rotation: 45
            x: Math.max(Theme.dialogRadius, Math.min(bubble.width - Theme.dialogRadius - width,
                        step.targetRect.x + step.targetRect.width / 2 - bubble.x - width / 2))
            y: step.bubbleBelow ? -height / 2 : bubble.height - height / 2
            color: step.bubbleBelow ? Theme.surfaceRaised : Theme.surface
            border.color: Qt.rgba(1, 1, 1, 0.18)
            border.width: 2
            visible: step.targetRect.width > 0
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
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 2 * Theme.gapMedium
            spacing: Theme.gapSmall / 2
            Title {
                id: heading
                width: parent.width
                font.pixelSize: 60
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
                TextID { id: bodyId; textId: root.textId; enabled: root.textId.length > 0 }
            }
        }
        // A tap on the bubble ends the tip and reaches nothing under it.
        MouseArea { anchors.fill: parent }
        SimpleAnimation { id: bubbleAnim; fadeComponent: bubble; fadeTime: Theme.quick; grow: true; growTime: Theme.normal }
    }

    FTUEStep {
        id: step
        stepAnimation: bubbleAnim
        passThrough: true
        dismissAfter: 8
        interactableDelay: 0.4
        delayToNextStep: 0.2
        bubbleHeight: bubble.height
        bubbleGap: 56
        bubbleMargin: Theme.gapSmall
    }
}
