import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Game
import Studio

// The sticker editor: the stickers of one category with their sizes, the
// catalogue's file and category operations and the size check; on the
// right the "GIF Inspector" window for one sticker or a new one.
Item {
    id: screen
    required property StickerEditor editor
    required property var app

    function save() { app.saveDialog("Sticker catalogues (*.json)", "Stickers", function(p) { screen.editor.saveFile(p); }); }
    function open() { app.loadDialog(["Sticker catalogues (*.json)"], function(p) { screen.editor.loadFile(p); }); }
    Shortcut { sequences: [StandardKey.Open]; enabled: screen.visible; onActivated: screen.open() }
    Shortcut { sequences: [StandardKey.Save]; enabled: screen.visible; onActivated: screen.save() }
    Shortcut { sequences: [StandardKey.New]; enabled: screen.visible; onActivated: screen.editor.setup(-1) }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16

        Panel {
            title: "Stickers"
            Layout.fillWidth: true
            Layout.fillHeight: true
            ColumnLayout {
                anchors.fill: parent
                spacing: 8
                Flow {
                    Layout.fillWidth: true
                    spacing: 8
                    Button { text: "Open… (Ctrl+O)"; onClicked: screen.open() }
                    Button { text: "Save… (Ctrl+S)"; onClicked: screen.save() }
                    Button { text: "Import old CSV…"; onClicked: screen.app.loadDialog(["Old sticker lists (*.csv)"], function(p) { screen.editor.loadOld(p); }) }
                    Button { text: "Check all sizes"; onClicked: screen.editor.checkAllGifsSizes() }
                    Button { text: "Add sticker (Ctrl+N)"; highlighted: true; onClicked: screen.editor.setup(-1) }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Label { text: "Sticker server"; color: "#CFC3EE" }
                    TextField {
                        Layout.fillWidth: true
                        text: screen.editor.serverBase
                        placeholderText: "https://… (relative addresses resolve here)"
                        onEditingFinished: screen.editor.serverBase = text
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    ComboBox {
                        objectName: "stickerCategoryDropdown"
                        Layout.preferredWidth: 220
                        model: screen.editor.categoryItems
                        currentIndex: screen.editor.categoryIndex
                        onActivated: function(i) { screen.editor.categoryIndex = i; }
                    }
                    Label { objectName: "gifsCounter"; text: screen.editor.gifsCounter + " stickers"; color: "#CFC3EE" }
                    Item { Layout.fillWidth: true }
                    TextField {
                        id: categoryInput
                        placeholderText: "category name"
                        Layout.preferredWidth: 200
                        Connections { target: screen.editor; function onCategoryInputCleared() { categoryInput.clear(); } }
                    }
                    Button { text: "Add"; onClicked: { screen.editor.addCategory(categoryInput.text); categoryInput.clear(); } }
                    Button { text: "Remove"; onClicked: screen.editor.removeCategory(categoryInput.text) }
                }
                Label {
                    visible: screen.editor.lastError !== ""
                    text: screen.editor.lastError
                    textFormat: Text.PlainText
                    color: "#FF4D4F"
                }
                // A category holds tens of stickers: all entries are made.
                ScrollView {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    contentWidth: availableWidth
                    clip: true
                    Flow {
                        objectName: "stickerGrid"
                        width: parent.width
                        spacing: 8
                        Repeater {
                            model: screen.editor.gifs
                            ItemDelegate {
                                id: entry
                                required property string url
                                required property string sizeText
                                required property color sizeColor
                                required property int stickerIndex
                                width: 142
                                height: 168
                                background: Rectangle { radius: 10; color: entry.hovered ? "#3A2368" : "#2E1A55" }
                                onClicked: screen.editor.setup(stickerIndex)
                                contentItem: Column {
                                    spacing: 4
                                    StickerView {
                                        width: 120
                                        height: 120
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        address: entry.url
                                    }
                                    Label {
                                        width: parent.width
                                        text: entry.url
                                        textFormat: Text.PlainText
                                        elide: Text.ElideLeft
                                        font.pixelSize: 11
                                        color: "#CFC3EE"
                                    }
                                    Label { text: entry.sizeText; color: entry.sizeColor; font.bold: true }
                                }
                            }
                        }
                    }
                }
            }
            // The progress panel of the size check.
            Rectangle {
                anchors.fill: parent
                visible: screen.editor.progressVisible
                color: "#CC140B28"
                radius: 12
                Column {
                    anchors.centerIn: parent
                    spacing: 12
                    BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: parent.visible }
                    Label { objectName: "progressLabel"; text: screen.editor.progressText; font.pixelSize: 18 }
                }
            }
        }

        Panel {
            objectName: "gifInspector"
            title: "GIF Inspector"
            Layout.preferredWidth: 420
            Layout.fillHeight: true
            ColumnLayout {
                anchors.fill: parent
                visible: screen.editor.inspectorOpen
                spacing: 10
                Label {
                    text: screen.editor.addMode ? "New sticker" : "Editing a sticker"
                    color: "#CFC3EE"
                }
                TextField {
                    id: link
                    objectName: "linkInput"
                    Layout.fillWidth: true
                    placeholderText: "address of the GIF"
                    text: screen.editor.linkText
                    onEditingFinished: screen.editor.endEditLink(text)
                }
                Label {
                    objectName: "sizeLabel"
                    text: screen.editor.sizeText
                    color: screen.editor.sizeColor
                    font.bold: true
                    font.pixelSize: 16
                }
                StickerView {
                    id: preview
                    Layout.alignment: Qt.AlignHCenter
                    width: 200
                    height: 200
                    Layout.preferredWidth: 200
                    Layout.preferredHeight: 200
                    address: screen.editor.previewUrl
                }
                Label { text: "Categories"; font.bold: true; color: "#CFC3EE" }
                SizeFitter {
                    Layout.fillWidth: true
                    Layout.preferredHeight: implicitHeight
                    Flow {
                        width: 380
                        spacing: 4
                        Repeater {
                            model: screen.editor.toggles
                            CheckBox {
                                required property var modelData
                                text: modelData.name
                                checked: modelData.on
                                onToggled: screen.editor.changeSelectedCategory(modelData.name, checked)
                            }
                        }
                    }
                }
                RowLayout {
                    visible: screen.editor.addMode
                    Layout.fillWidth: true
                    TextField { id: newCategory; Layout.fillWidth: true; placeholderText: "new category (as typed)" }
                    Button { text: "Add category"; onClicked: { screen.editor.addCategoryAsTyped(newCategory.text); newCategory.clear(); } }
                }
                Item { Layout.fillHeight: true }
                RowLayout {
                    Layout.fillWidth: true
                    Button {
                        objectName: "finalizeButton"
                        text: "Add sticker"
                        highlighted: true
                        visible: screen.editor.addMode
                        enabled: screen.editor.finalizeEnabled
                        onClicked: screen.editor.finalizeGif()
                    }
                    Button {
                        text: "Delete"
                        visible: !screen.editor.addMode
                        onClicked: screen.editor.deleteGifButton()
                    }
                    Item { Layout.fillWidth: true }
                    Button { text: "Close"; onClicked: screen.editor.closeInspector() }
                }
            }
            Label {
                anchors.centerIn: parent
                visible: !screen.editor.inspectorOpen
                text: "Pick a sticker, or add one."
                color: "#9A8CC0"
            }
        }
    }
}
