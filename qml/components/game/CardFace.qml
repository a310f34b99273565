import QtQuick
import Game

// One face of the question card. The card logic moves it through
// anchoredPosition (offset from rest), position3d (z < 0 recedes) and
// eulerAngles (degrees; `restAngle` is the y angle at which the face looks
// at the player).
//
// With the software scene graph a face is costly to draw directly: glyphs
// of 64 px and more never come from the glyph cache and are filled as
// outlines, and at an angle all of its text is. So there the face is shown
// from a snapshot of its content, still or turning, which is redrawn only
// when the content changes (the renderer does so in the frame of the
// change); it is shown once a frame after that has been rendered
// (`invalidateSnapshot()` on a change). Until then, and on the GPU
// backends, the content is drawn directly. Drawn 1:1 at rest the snapshot
// gives the same pixels as the content drawn directly.
Item {
    id: root

    default property alias content: body.data
    property point anchoredPosition: Qt.point(0, 0)
    property vector3d position3d: Qt.vector3d(0, 0, 0)
    property vector3d eulerAngles: Qt.vector3d(0, restAngle, 0)
    property real restAngle: 0
    // Perspective depth of the turn, in canvas units.
    readonly property real depth: 2400

    readonly property bool turned: eulerAngles.z !== 0 || eulerAngles.y !== restAngle || position3d.z !== 0
    readonly property bool snapshotAllowed: GraphicsInfo.api === GraphicsInfo.Software
    // Frames rendered since the content last changed (counting stops at 2).
    property int settledFrames: 0
    readonly property bool showingSnapshot: snapshotAllowed && settledFrames >= 2

    function invalidateSnapshot() { settledFrames = 0; }

    x: anchoredPosition.x
    y: anchoredPosition.y
    // The card's size: the view grows the card on a tall screen.
    width: parent ? parent.width : Theme.cardWidth
    height: parent ? parent.height : Theme.cardHeight

    transform: [
        Rotation {
            origin.x: root.width / 2
            origin.y: root.height / 2
            axis { x: 0; y: 0; z: 1 }
            angle: root.eulerAngles.z
        },
        Rotation {
            origin.x: root.width / 2
            origin.y: root.height / 2
            axis { x: 0; y: 1; z: 0 }
            angle: root.eulerAngles.y - root.restAngle
        },
        Scale {
            origin.x: root.width / 2
            origin.y: root.height / 2
            readonly property real s: root.depth / (root.depth - root.position3d.z)
            xScale: s
            yScale: s
        }
    ]

    Item {
        id: body
        anchors.fill: parent
    }

    // Lives beside the face (not inside it), so the face's own opacity and
    // visibility do not stop it from being refreshed; while unused it sits
    // off the canvas at one pixel.
    ShaderEffectSource {
        id: snapshot
        parent: root.parent
        sourceItem: body
        textureSize.width: Math.round(root.width); textureSize.height: Math.round(root.height)
        hideSource: root.showingSnapshot
        smooth: true
        x: root.showingSnapshot ? root.x : -4000
        y: root.showingSnapshot ? root.y : -4000
        z: root.z
        width: root.showingSnapshot ? root.width : 1
        height: root.showingSnapshot ? root.height : 1
        opacity: root.showingSnapshot ? root.opacity : 1
        visible: root.snapshotAllowed && (root.showingSnapshot ? root.visible : true)
        transform: [
            Rotation {
                origin.x: root.width / 2
                origin.y: root.height / 2
                axis { x: 0; y: 0; z: 1 }
                angle: root.showingSnapshot ? root.eulerAngles.z : 0
            },
            Rotation {
                origin.x: root.width / 2
                origin.y: root.height / 2
                axis { x: 0; y: 1; z: 0 }
                angle: root.showingSnapshot ? root.eulerAngles.y - root.restAngle : 0
            },
            Scale {
                origin.x: root.width / 2
                origin.y: root.height / 2
                readonly property real s: root.showingSnapshot ? root.depth / (root.depth - root.position3d.z) : 1
                xScale: s
                yScale: s
            }
        ]
    }

    Connections {
        target: root.Window.window
        enabled: root.snapshotAllowed && root.settledFrames < 2
        function onAfterRendering() {
            if (root.visible && root.settledFrames < 2) {
                root.settledFrames += 1;
            }
        }
    }
}
