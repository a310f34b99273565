import QtQuick
import Game

// The round's time bar (room play): full at the start, empty at time up,
// with a red pulse through the second half.
Item {
    id: root
    property alias timer: timerLogic
    property Item nextButton: null
    width: 960
    height: 28

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(1, 1, 1, 0.14)
    }
    Rectangle {
        id: mask
        objectName: "timerMask"
        width: 960
        height: parent.height
        radius: height / 2
        clip: true
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Theme.success }
            GradientStop { position: 1; color: Theme.warning }
        }
        Rectangle {
            id: red
            objectName: "timerRed"
            anchors.fill: parent
            radius: parent.radius
            color: Theme.error
            opacity: 0
        }
    }

    RoundTimer {
        id: timerLogic
        objectName: "roundTimer"
        timerMask: mask
        timerRed: red
        nextRoundButton: root.nextButton
    }
}
