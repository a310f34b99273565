import QtQuick
import Game

// The game's mark: two fanned cards in the two games' colours.
Item {
    id: root
    width: 520
    height: 440

    component FanCard: Rectangle {
        id: fan
        property color from
        property color to
        width: 260
        height: 360
        radius: 40
        antialiasing: true
        border.color: Qt.rgba(1, 1, 1, 0.35)
        border.width: 4
        gradient: Gradient {
            GradientStop { position: 0; color: fan.from }
            GradientStop { position: 1; color: fan.to }
        }
    }

    FanCard {
        id: back
        from: Theme.mltStart
        to: Theme.mltEnd
        x: 70
        y: 40
        rotation: -14
        Image {
            anchors.centerIn: parent
            width: 130; height: 130
            sourceSize.width: 130; sourceSize.height: 130
            source: "qrc:/packaged/Icons/MLT/game.svg"
            opacity: 0.9
        }
    }
    FanCard {
        id: front
        from: Theme.nhieStart
        to: Theme.nhieEnd
        x: 200
        y: 30
        rotation: 10
        Image {
            anchors.centerIn: parent
            width: 130; height: 130
            sourceSize.width: 130; sourceSize.height: 130
            source: "qrc:/packaged/Icons/NHIE/game.svg"
        }
    }
    Image {
        x: 430; y: 0
        width: 84; height: 84
        sourceSize.width: 84; sourceSize.height: 84
        source: "qrc:/packaged/Icons/Menu/sparkle.svg"
        opacity: 0.9
    }
    Image {
        x: 20; y: 330
        width: 54; height: 54
        sourceSize.width: 54; sourceSize.height: 54
        source: "qrc:/packaged/Icons/Menu/sparkle.svg"
        opacity: 0.6
    }

    // Bobs gently.
    transform: Translate { y: -14 * bob.value }
    Wave { id: bob; period: 3.2 }
}
