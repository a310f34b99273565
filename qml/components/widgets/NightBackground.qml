import QtQuick
import Game

// The night backdrop behind every scene: made once, kept across scene
// changes in the device's background layer.
Item {
    id: root
    objectName: "nightBackground"
    width: Theme.canvasWidth
    height: Theme.canvasHeight

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.backgroundTop }
            GradientStop { position: 1; color: Theme.backgroundBottom }
        }
    }
    // Soft glows for depth.
    Repeater {
        model: [
            { x: -260, y: 120, s: 820, c: Theme.backgroundGlowA, o: 0.10 },
            { x: 560, y: 980, s: 900, c: Theme.backgroundGlowB, o: 0.08 },
            { x: 180, y: 1500, s: 640, c: Theme.mltEnd, o: 0.08 }
        ]
        Item {
            id: glow
            required property var modelData
            x: modelData.x
            y: modelData.y
            width: modelData.s
            height: modelData.s
            Repeater {
                model: 6
                Rectangle {
                    required property int index
                    readonly property real k: 1 - index / 6
                    anchors.centerIn: parent
                    width: parent.width * k
                    height: width
                    radius: width / 2
                    color: glow.modelData.c
                    opacity: glow.modelData.o / 2
                }
            }
        }
    }
    Background {}
}
