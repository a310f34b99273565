import QtQuick
import QtQuick.Controls

// A titled window of the studio.
Frame {
    id: panel
    property string title: ""
    default property alias content: body.data
    padding: 0
    background: Rectangle { color: "#241446"; radius: 12; border.color: "#4D3480" }
    Label {
        id: heading
        x: 16
        y: 12
        text: panel.title
        font.family: "Comfortaa"
        font.bold: true
        font.pixelSize: 18
    }
    Item {
        id: body
        anchors.fill: parent
        anchors.topMargin: 48
        anchors.margins: 16
    }
}
