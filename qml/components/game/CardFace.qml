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
//
// A face may have a second page (`secondPage`): two contents, each with its
// own snapshot, of which `shownPage` is on show. The other one is drawn only
// into its snapshot, so content prepared there ahead of time is shown from
// its snapshot at once when the pages swap (`invalidatePage(i)` on a change
// of page i).
Item {
    id: root

    default property alias content: body.data
    property alias secondPage: body2.data
    property int shownPage: 0
    property point anchoredPosition: Qt.point(0, 0)
    property vector3d position3d: Qt.vector3d(0, 0, 0)
    property vector3d eulerAngles: Qt.vector3d(0, restAngle, 0)
    property real restAngle: 0
    // Perspective depth of the turn, in canvas units: the distance of the
    // eye from the card. A far eye keeps the turn flat.
    readonly property real depth: 2400
    // The face's whole pose as one projective matrix about its centre: lean
    // (z), then the turn (y) seen from `depth`, then the recession (z of
    // position3d). The turning face is scaled so that no part of it reaches
    // past its resting outline: the near edge of the turn grows by the
    // perspective, and the whole face shrinks by at least as much.
    readonly property matrix4x4 pose: poseMatrix(eulerAngles, position3d, width, height)

    function poseMatrix(euler, pos, w, h) {
        const cx = w / 2, cy = h / 2;
        const lean = euler.z * Math.PI / 180;
        const turn = (euler.y - restAngle) * Math.PI / 180;
        const cl = Math.cos(lean), sl = Math.sin(lean);
        const ct = Math.cos(turn), st = Math.sin(turn);
        const e = st / depth;
        // Recession as seen from the same eye (z < 0 is farther).
        const recede = depth / (depth - Math.min(0, pos.z));
        // The smallest divisor over the face: its nearest corner.
        const reach = cx * Math.abs(cl) + cy * Math.abs(sl);
        const nearest = 1 - Math.abs(e) * reach;
        const k = st === 0 ? recede : Math.min(recede, nearest);
        const toCentre = Qt.matrix4x4(1, 0, 0, -cx, 0, 1, 0, -cy, 0, 0, 1, 0, 0, 0, 0, 1);
        const leanM = Qt.matrix4x4(cl, -sl, 0, 0, sl, cl, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
        const turnM = Qt.matrix4x4(k * ct, 0, 0, 0, 0, k, 0, 0, 0, 0, 1, 0, -e, 0, 0, 1);
        const back = Qt.matrix4x4(1, 0, 0, cx, 0, 1, 0, cy, 0, 0, 1, 0, 0, 0, 0, 1);
        return back.times(turnM).times(leanM).times(toCentre);
    }

    readonly property bool turned: eulerAngles.z !== 0 || eulerAngles.y !== restAngle || position3d.z !== 0
    readonly property bool snapshotAllowed: GraphicsInfo.api === GraphicsInfo.Software
    // Frames rendered since the shown page's content last changed (counting
    // stops at 2).
    readonly property int settledFrames: shownPage === 0 ? snap1.settledFrames : snap2.settledFrames
    readonly property bool showingSnapshot: shownPage === 0 ? snap1.showing : snap2.showing

    function invalidatePage(page) {
        if (page === 0) {
            snap1.settledFrames = 0;
        } else {
            snap2.settledFrames = 0;
        }
    }
    function invalidateSnapshot() { invalidatePage(shownPage); }

    // A look-only shift on top of the pose (the swipe hint's nudge).
    property real offsetX: 0
    x: anchoredPosition.x + offsetX
    y: anchoredPosition.y
    // The card's size: the view grows the card on a tall screen.
    width: parent ? parent.width : Theme.cardWidth
    height: parent ? parent.height : Theme.cardHeight

    transform: Matrix4x4 { matrix: root.pose }

    // A page not on show is drawn only into its snapshot (which hides it);
    // without snapshots it is not drawn at all.
    Item {
        id: body
        anchors.fill: parent
        visible: root.shownPage === 0 || root.snapshotAllowed
    }
    Item {
        id: body2
        anchors.fill: parent
        visible: root.shownPage === 1 || root.snapshotAllowed
    }

    // The snapshot of one page. Lives beside the face (not inside it), so the
    // face's own opacity and visibility do not stop it from being refreshed;
    // while unused it sits off the canvas at one pixel.
    component PageSnapshot: ShaderEffectSource {
        id: snapshot
        // The face whose page this is.
        required property Item face
        required property bool allowed
        required property bool shown
        required property matrix4x4 pose
        // Frames rendered since the page's content last changed (counting
        // stops at 2).
        property int settledFrames: 0
        readonly property bool showing: snapshot.allowed && snapshot.shown && snapshot.settledFrames >= 2
        parent: snapshot.face.parent
        textureSize.width: Math.round(snapshot.face.width); textureSize.height: Math.round(snapshot.face.height)
        hideSource: snapshot.showing || (snapshot.allowed && !snapshot.shown)
        smooth: true
        x: snapshot.showing ? snapshot.face.x : -4000
        y: snapshot.showing ? snapshot.face.y : -4000
        z: snapshot.face.z
        width: snapshot.showing ? snapshot.face.width : 1
        height: snapshot.showing ? snapshot.face.height : 1
        opacity: snapshot.showing ? snapshot.face.opacity : 1
        visible: snapshot.allowed && snapshot.sourceItem !== null && (snapshot.showing ? snapshot.face.visible : true)
        transform: Matrix4x4 { matrix: snapshot.showing ? snapshot.pose : Qt.matrix4x4() }

        Connections {
            target: snapshot.face.Window.window
            enabled: snapshot.allowed && snapshot.settledFrames < 2
            function onAfterRendering() {
                if (snapshot.face.visible && snapshot.settledFrames < 2) {
                    snapshot.settledFrames += 1;
                }
            }
        }
    }

    PageSnapshot {
        id: snap1
        face: root
        allowed: root.snapshotAllowed
        pose: root.pose
        sourceItem: body
        shown: root.shownPage === 0
    }
    PageSnapshot {
        id: snap2
        face: root
        allowed: root.snapshotAllowed
        pose: root.pose
        sourceItem: root.secondPage.length > 0 ? body2 : null
        shown: root.shownPage === 1
    }
}
