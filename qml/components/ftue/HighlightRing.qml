import QtQuick
import Game

// A highlight layer of a tutorial step: it sits on the highlighted element
// (the step's overlay leaves a hole there, so the element itself shows
// undimmed) and rings it in the element's own shape: a pill stays a pill and
// a circle a circle (the element's TipShape radius), anything else gets a
// rounded rectangle.
FTUEHighlight {
    id: root
    objectName: "ftueHighlight"
    property real padding: 16
    readonly property real ringRadius: cornerRadius >= 0
        ? Math.min(cornerRadius + padding, Math.min(ring.width, ring.height) / 2)
        : Math.min(40, Math.min(ring.width, ring.height) / 2)

    Rectangle {
        id: ring
        objectName: "ftueRing"
        anchors.fill: parent
        anchors.margins: -root.padding
        radius: root.ringRadius
        color: "transparent"
        border.width: 6
        border.color: Theme.warning
        // Pulses while the tip shows.
        opacity: 1 - 0.55 * pulse.value
        Wave { id: pulse; period: 1.4 }
    }
}
