import QtQuick
import Game

// The night backdrop behind every scene: made once, kept across scene
// changes in the device's background layer.
Item {
    id: root
    objectName: "nightBackground"
    // The device's background layer covers the whole window, whatever its
    // shape.
    anchors.fill: parent

    GlowBackdrop {
        anchors.fill: parent
        topColor: Theme.backgroundTop
        bottomColor: Theme.backgroundBottom
        // Soft glows for depth.
        glows: [
            { x: -260, y: 120, size: 820, color: Theme.backgroundGlowA, opacity: 0.30 },
            { x: 560, y: 980, size: 900, color: Theme.backgroundGlowB, opacity: 0.24 },
            { x: 180, y: 1500, size: 640, color: Theme.mltEnd, opacity: 0.22 }
        ]
    }
    Background {}
}
