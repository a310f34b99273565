import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Studio

// The post mock-up creator: a post card imitating a social-media post and
// the control panel, which a screenshot leaves out.
Item {
    id: screen
    required property PostMockup post
    required property var app

    Rectangle { anchors.fill: parent; color: "#E9EDF1" }

    // Reset brings every field back by making the card anew.
    Loader {
        id: cardLoader
        anchors.centerIn: parent
        anchors.horizontalCenterOffset: screen.post.panelVisible ? -170 : 0
        property int generation: screen.post.resetCount
        onGenerationChanged: { active = false; active = true; }
        sourceComponent: Rectangle {
            id: card
            objectName: "postCard"
            width: 620
            height: column.implicitHeight + 48
            radius: 18
            color: "white"
            border.color: "#D6DCE2"
            ColumnLayout {
                id: column
                x: 24
                y: 24
                width: card.width - 48
                spacing: 12
                RowLayout {
                    spacing: 12
                    Rectangle {
                        width: 64
                        height: 64
                        radius: 32
                        color: "#FF2E88"
                        clip: true
                        Image {
                            anchors.fill: parent
                            source: screen.post.profilePicture
                            fillMode: Image.PreserveAspectCrop
                        }
                    }
                    ColumnLayout {
                        spacing: 0
                        TextInput { text: "Party Cards"; font.bold: true; font.pixelSize: 18; color: "#0F1419" }
                        TextInput { text: "@partycards"; font.pixelSize: 15; color: "#536471" }
                    }
                }
                TextEdit {
                    Layout.fillWidth: true
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    font.pixelSize: 20
                    color: "#0F1419"
                    text: "Never have I ever… 🎉 Who's playing tonight?"
                }
                Rectangle {
                    id: frame
                    objectName: "imageFrame"
                    Layout.fillWidth: true
                    Layout.preferredHeight: screen.post.frameHeight
                    visible: screen.post.imageShown
                    radius: 14
                    color: "#CFD9DE"
                    clip: true
                    onWidthChanged: screen.post.frameWidth = width
                    Image {
                        anchors.fill: parent
                        source: screen.post.image
                        fillMode: Image.PreserveAspectCrop
                    }
                }
                RowLayout {
                    spacing: 40
                    Repeater {
                        model: ["💬 128", "🔁 1.2K", "❤ 9.4K", "📊 120K"]
                        Label { required property string modelData; text: modelData; color: "#536471"; font.pixelSize: 15 }
                    }
                }
            }
        }
    }

    // The control panel.
    Pane {
        objectName: "postPanel"
        visible: screen.post.panelVisible
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.margins: 16
        width: 300
        background: Rectangle { color: "#241446"; radius: 12 }
        ColumnLayout {
            anchors.fill: parent
            spacing: 10
            Label { text: "Post mock-up"; font.family: "Comfortaa"; font.bold: true; font.pixelSize: 18 }
            Button {
                Layout.fillWidth: true
                text: "Profile picture…"
                onClicked: screen.app.loadDialog(["Pictures (*.jpg *.png *.jpeg)"], function(p) { screen.post.loadProfile(p); })
            }
            Button {
                Layout.fillWidth: true
                text: "Attached picture…"
                onClicked: screen.app.loadDialog(["Pictures (*.jpg *.png *.jpeg)"], function(p) { screen.post.loadImage(p); })
            }
            Switch {
                text: "Show the attached picture"
                checked: screen.post.imageShown
                onToggled: screen.post.toggleImage(checked)
            }
            Button { Layout.fillWidth: true; text: "Reset"; onClicked: screen.post.reset() }
            Item { Layout.fillHeight: true }
            Button {
                Layout.fillWidth: true
                text: "Capture…"
                highlighted: true
                onClicked: screen.app.saveDialog("PNG pictures (*.png)", "Screenshot", function(p) { screen.post.capture(p); })
            }
        }
    }
}
