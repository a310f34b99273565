import QtQuick
import Game

// The night background of the menu screens with two soft glows for depth.
Rectangle {
    id: root
    anchors.fill: parent
    property color glowA: Theme.backgroundGlowA
    property color glowB: Theme.backgroundGlowB

    gradient: Gradient {
        GradientStop { position: 0; color: Theme.backgroundTop }
        GradientStop { position: 1; color: Theme.backgroundBottom }
    }

    component Glow: Item {
        id: glow
        property color tint
        property real size: 900
        width: size
        height: size
        Repeater {
            model: 14
            Rectangle {
                required property int index
                anchors.centerIn: parent
                width: glow.size * (1 - index * 0.065)
                height: width
                radius: width / 2
                color: glow.tint
                opacity: 0.016
            }
        }
    }

    Glow { tint: root.glowA; x: -380; y: -260 }
    Glow { tint: root.glowB; x: root.width - 520; y: root.height - 760; size: 1000 }
}
