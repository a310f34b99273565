import QtQuick
import Game

// The question card: a patterned back that turns over to the front, which
// carries the category chip and icon and the card text on the category
// gradient. Gestures go to the card logic (`logic`) in screen pixels.
Item {
    id: root

    property alias logic: cardLogic
    property color accentStart: Theme.nhieStart
    property color accentEnd: Theme.nhieEnd
    property string backTitle: ""
    // The first card's swipe hint is remembered as seen under this key
    // (empty: no hint).
    property string swipeHintKey: "FTUE_CARD_SWIPE"
    // How far the hint nudges the card, in canvas units.
    readonly property real hintReach: 90

    width: Theme.cardWidth
    height: Theme.cardHeight

    QuestionCard {
        id: cardLogic
        objectName: "cardLogic"
        cardFront: front
        cardBack: back
        animationIntroTime: Theme.cardTurn
    }

    onBackTitleChanged: back.invalidateSnapshot()
    onAccentStartChanged: back.invalidateSnapshot()
    onAccentEndChanged: back.invalidateSnapshot()

    // The front is over the table (at rest, dragged or flying out); while it
    // is, the back is the next card waiting under it.
    readonly property bool frontUp: front.visible && front.opacity > 0

    // Soft shadow under the top face while it lies flat (at rest, dragged
    // straight); a leaning or turning card moves too fast to miss it, and a
    // posed shadow would cost a full software fill every frame.
    Rectangle {
        id: shadow
        readonly property CardFace topFace: root.frontUp || !back.visible ? front : back
        x: topFace.x + 10
        y: topFace.y + 26
        width: root.width - 20
        height: root.height - 20
        radius: Theme.cardRadius
        color: Qt.rgba(0, 0, 0, 0.35)
        visible: (back.visible || front.visible) && !topFace.turned
        opacity: topFace === back ? 1 : front.opacity
    }

    CardFace {
        id: back
        objectName: "cardBack"
        restAngle: 0
        anchoredPosition: cardLogic.backAnchoredPosition
        position3d: cardLogic.backPosition3d
        eulerAngles: cardLogic.backEulerAngles

        Rectangle {
            anchors.fill: parent
            radius: Theme.cardRadius
            gradient: Gradient {
                orientation: Gradient.Vertical
                GradientStop { position: 0; color: root.accentStart }
                GradientStop { position: 1; color: root.accentEnd }
            }
            border.color: Qt.rgba(1, 1, 1, 0.55)
            border.width: 10
            clip: true

            // The back's pattern: rows of soft question marks, ornament
            // rather than text to read.
            Grid {
                objectName: "decoration"
                anchors.centerIn: parent
                columns: 5
                spacing: 60
                rotation: -14
                Repeater {
                    model: 45
                    Text {
                        required property int index
                        text: index % 2 === 0 ? "?" : "!"
                        font.family: Theme.headingFont
                        font.bold: true
                        font.pixelSize: 120
                        color: Qt.rgba(1, 1, 1, 0.13)
                    }
                }
            }

            Rectangle {
                anchors.centerIn: parent
                width: 560
                height: 560
                radius: 280
                color: Qt.rgba(0, 0, 0, 0.18)
                border.color: Qt.rgba(1, 1, 1, 0.6)
                border.width: 8

                Text {
                    anchors.fill: parent
                    anchors.margins: 50
                    text: root.backTitle
                    font.family: Theme.headingFont
                    font.bold: true
                    font.pixelSize: 96
                    minimumPixelSize: 56
                    fontSizeMode: Text.Fit
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: "white"
                    style: Text.Raised
                    styleColor: Qt.rgba(0, 0, 0, 0.3)
                }
            }
        }
    }

    CardFace {
        id: front
        objectName: "cardFront"
        restAngle: 180
        offsetX: swipeHint.nudge * root.hintReach
        // Over the back (and so are their snapshots, which take the faces'
        // z), under the sticker.
        z: 1
        anchoredPosition: cardLogic.frontAnchoredPosition
        position3d: cardLogic.frontPosition3d
        // The hint's nudge leans the card as a finger would.
        eulerAngles: swipeHint.active
                     ? Qt.vector3d(0, 180, cardLogic.frontEulerAngles.z + swipeHint.nudge * 4)
                     : cardLogic.frontEulerAngles
        visible: false
        opacity: 0
        shownPage: cardLogic.shownPage

        CardFrontPage {
            face: cardLogic.page0
            shown: cardLogic.shownPage === 0
            gameMark: root.backTitle
            onRedrawNeeded: front.invalidatePage(0)
        }
        secondPage: CardFrontPage {
            face: cardLogic.page1
            shown: cardLogic.shownPage === 1
            gameMark: root.backTitle
            onRedrawNeeded: front.invalidatePage(1)
        }
    }

    // A reaction sticker stuck on the card's lower corner once the front is
    // up and at rest; drawn beside the face (not in it), so it animates while
    // the face itself is shown from its snapshot.
    StickerView {
        id: cardSticker
        objectName: "cardSticker"
        readonly property bool wanted: cardLogic.stickerCategories.length > 0
        categories: cardLogic.stickerCategories
        updateOnEnable: true
        width: 300
        height: 300
        x: front.x + front.width - width + 36
        y: front.y + front.height - height + 44
        rotation: 8
        // Above the faces' snapshots, which are added beside them later.
        z: 2
        opacity: front.opacity
        visible: wanted && front.visible && !front.turned && front.opacity > 0.99
    }

    // First run: the first card shows how to swipe it, a finger drawn on it
    // pushing it aside and back, until the player first drags it.
    SwipeHint {
        id: swipeHint
        objectName: "swipeHint"
        card: cardLogic
        seenKey: root.swipeHintKey
    }
    Item {
        id: hintFinger
        objectName: "swipeHintFinger"
        visible: swipeHint.active
        z: 3
        // The finger leads the card a little.
        x: root.width / 2 - width / 2 + swipeHint.nudge * root.hintReach * 1.6
        y: root.height * 0.78
        width: 150
        height: 150
        opacity: 0.45 + 0.55 * Math.abs(swipeHint.nudge)

        Rectangle {
            anchors.centerIn: parent
            width: 150; height: 150; radius: 75
            color: Qt.rgba(1, 1, 1, 0.18)
            border.color: Qt.rgba(1, 1, 1, 0.7)
            border.width: 6
        }
        Rectangle {
            anchors.centerIn: parent
            width: 78; height: 78; radius: 39
            color: "white"
        }
        // A chevron pointing the way of the swipe.
        Item {
            x: -86
            anchors.verticalCenter: parent.verticalCenter
            width: 44; height: 60
            Rectangle {
                width: 40; height: 10; radius: 5; color: "white"
                x: 4; y: 12
                rotation: -45
            }
            Rectangle {
                width: 40; height: 10; radius: 5; color: "white"
                x: 4; y: 38
                rotation: 45
            }
        }
    }

    // Pointer input, in screen pixels; the card tells a tap from a drag.
    MouseArea {
        id: input
        objectName: "cardInput"
        anchors.fill: parent
        onPressed: (mouse) => cardLogic.PointerPressed(input.mapToItem(null, mouse.x, mouse.y))
        onPositionChanged: (mouse) => cardLogic.PointerMoved(input.mapToItem(null, mouse.x, mouse.y))
        onReleased: (mouse) => cardLogic.PointerReleased(input.mapToItem(null, mouse.x, mouse.y))
    }
}
