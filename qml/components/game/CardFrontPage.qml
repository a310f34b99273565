import QtQuick
import Game

// One page of the question card's front: the category chip with its icon and
// the card text on the category gradient, with the game's mark at the foot.
// The page not on show holds the next card, drawn ahead into its snapshot;
// its items are named apart ("prepared...", the page itself "preparedFace")
// so that what is found by name is what the player sees.
Item {
    id: page

    property CardFaceContent face: null
    property bool shown: false
    property string gameMark: ""
    // The page's drawn content changed: its snapshot is to be redrawn.
    signal redrawNeeded()

    objectName: shown ? "frontPage" : "preparedFace"
    anchors.fill: parent

    Connections {
        target: page.face
        function onChanged() { page.redrawNeeded(); }
    }

    Rectangle {
        id: frontFill
        anchors.fill: parent
        radius: Theme.cardRadius
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0; color: page.face ? page.face.gradientFrom : "transparent" }
            GradientStop { position: 1; color: page.face ? page.face.gradientTo : "black" }
        }
        border.color: Qt.rgba(1, 1, 1, 0.22)
        border.width: 4
    }

    // Category chip with its icon.
    Rectangle {
        id: chip
        objectName: page.shown ? "categoryChip" : "preparedCategoryChip"
        anchors.top: parent.top
        anchors.topMargin: 64
        anchors.horizontalCenter: parent.horizontalCenter
        height: 112
        width: Math.min(parent.width - 128, chipRow.implicitWidth + 72)
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.28)
        border.color: Qt.rgba(1, 1, 1, 0.35)
        border.width: 3

        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 20
            Image {
                id: icon
                objectName: page.shown ? "categoryIcon" : "preparedCategoryIcon"
                source: page.face ? page.face.categoryIcon : ""
                visible: icon.status !== Image.Null
                width: 72
                height: 72
                sourceSize.width: 144; sourceSize.height: 144
                anchors.verticalCenter: parent.verticalCenter
                fillMode: Image.PreserveAspectFit
                onStatusChanged: page.redrawNeeded()
            }
            Text {
                id: categoryLabel
                objectName: page.shown ? "categoryLabel" : "preparedCategoryLabel"
                text: page.face ? page.face.categoryLabel : ""
                width: Math.min(implicitWidth, chip.parent.width - 128 - 72 - (icon.visible ? 92 : 0))
                elide: Text.ElideRight
                font.family: Theme.headingFont
                font.bold: true
                font.pixelSize: 46
                color: "white"
                anchors.verticalCenter: parent.verticalCenter
                onTextChanged: page.redrawNeeded()
            }
        }
    }

    Text {
        id: question
        objectName: page.shown ? "questionText" : "preparedQuestionText"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: chip.bottom
        anchors.bottom: parent.bottom
        anchors.leftMargin: 80
        anchors.rightMargin: 80
        anchors.topMargin: 48
        anchors.bottomMargin: 160
        text: page.face ? page.face.questionText : ""
        font.family: Theme.bodyFont
        font.bold: true
        font.pixelSize: Theme.cardTextSize
        minimumPixelSize: Theme.cardTextMinSize
        fontSizeMode: Text.Fit
        wrapMode: Text.WordWrap
        lineHeight: 1.12
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: "white"
        style: Text.Raised
        styleColor: Qt.rgba(0, 0, 0, 0.35)
        onTextChanged: page.redrawNeeded()
    }

    // A small mark of the game at the foot of the card, on the left:
    // the lower right corner is where the reaction sticker sits.
    Text {
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 56
        anchors.left: parent.left
        anchors.leftMargin: 80
        text: page.gameMark
        font.family: Theme.headingFont
        font.bold: true
        font.pixelSize: 38
        color: Qt.rgba(1, 1, 1, 0.55)
    }
}
