import QtQuick
import Game

// The loading dialog: a status text over a rounded progress bar on a dark
// backdrop. The bar (loadingMask) grows from 0 to the track's width.
Item {
    id: root
    objectName: "loadingDialog"
    width: parent ? parent.width : Theme.canvasWidth
    height: parent ? parent.height : Theme.canvasHeight

    Rectangle {
        id: backdrop
        // To the window's edges, past the safe area.
        x: CanvasFrame.viewport.x
        y: CanvasFrame.viewport.y
        width: CanvasFrame.viewport.width
        height: CanvasFrame.viewport.height
        color: "black"
        opacity: 0
        // The screen behind waits while loading.
        MouseArea { anchors.fill: parent }
    }

    Item {
        id: group
        objectName: "loadingGroup"
        anchors.centerIn: parent
        width: Theme.dialogWidth
        height: content.implicitHeight

        Column {
            id: content
            width: parent.width
            spacing: Theme.gapMedium

            ThreeBounce {
                anchors.horizontalCenter: parent.horizontalCenter
            }

            Text {
                id: status
                objectName: "loadingText"
                visible: false
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                textFormat: Text.StyledText
                font.family: Theme.headingFont
                font.bold: true
                font.pixelSize: 48
                color: Theme.textPrimary
            }

            Rectangle {
                id: track
                width: parent.width
                height: 44
                radius: height / 2
                color: Theme.surface
                border.color: Theme.surfaceLine
                border.width: 2

                Rectangle {
                    id: bar
                    objectName: "loadingBar"
                    x: 6
                    y: 6
                    height: parent.height - 12
                    width: 0
                    radius: height / 2
                    visible: width >= height
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: Theme.nhieStart }
                        GradientStop { position: 1; color: Theme.nhieEnd }
                    }
                }
            }
        }
    }

    LoadingDialog {
        objectName: "loadingLogic"
        showHideAnimationDuration: Theme.normal
        panel: backdrop
        loadingGroup: group
        textUI: status
        loadingMask: bar
        loadingMaskSizeMinMax: Qt.point(0, track.width - 12)
    }
}
