import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Game
import Studio

// The card editor: every card (filtered by sub-category and a search text)
// on the left; on the right the window manager's two windows, "Functions"
// and "Card Screen".
Item {
    id: screen
    required property CardEditor editor
    required property var app

    Shortcut { sequences: [StandardKey.Open]; enabled: screen.visible; onActivated: functions.open() }
    Shortcut { sequences: [StandardKey.Save]; enabled: screen.visible; onActivated: functions.save() }
    Shortcut { sequences: [StandardKey.Find]; enabled: screen.visible; onActivated: find.forceActiveFocus() }
    Shortcut { sequences: [StandardKey.New]; enabled: screen.visible; onActivated: screen.editor.setup(-1) }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16

        Panel {
            title: "Cards"
            Layout.fillHeight: true
            Layout.preferredWidth: parent.width * 0.42
            ColumnLayout {
                anchors.fill: parent
                spacing: 8
                RowLayout {
                    Layout.fillWidth: true
                    ComboBox {
                        objectName: "subCategoryDropdown"
                        Layout.fillWidth: true
                        model: screen.editor.categoryItems
                        currentIndex: screen.editor.categoryIndex
                        onActivated: function(i) { screen.editor.categoryIndex = i; }
                    }
                    Label {
                        objectName: "cardsCounter"
                        text: screen.editor.cardsCounter + " cards"
                        color: "#CFC3EE"
                    }
                }
                TextField {
                    id: find
                    objectName: "findField"
                    Layout.fillWidth: true
                    placeholderText: "Find (Ctrl+F)"
                    onTextChanged: screen.editor.findText = text
                }
                ListView {
                    id: list
                    objectName: "cardList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: screen.editor.cards
                    reuseItems: true
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
                    delegate: ItemDelegate {
                        required property string cardText
                        required property int cardIndex
                        required property int index
                        width: ListView.view.width - 14
                        height: 40
                        highlighted: screen.editor.cardOpen && !screen.editor.isNewCard && ListView.isCurrentItem
                        text: cardText
                        contentItem: Label {
                            text: parent.cardText
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            verticalAlignment: Text.AlignVCenter
                        }
                        background: Rectangle { color: index % 2 ? "#2E1A55" : "#281650"; opacity: parent.hovered ? 0.6 : 1 }
                        onClicked: { ListView.view.currentIndex = index; screen.editor.setup(cardIndex); }
                    }
                }
            }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: screen.editor.currentWindow === "Card Screen" ? 1 : 0

            Panel {
                id: functions
                objectName: "functionsWindow"
                title: "Functions"
                function open() { screen.app.loadDialog(["Card files (*.json)"], function(p) { screen.editor.loadFile(p); }); }
                function save() { screen.app.saveDialog("Card files (*.json)", "Cards", function(p) { screen.editor.saveFile(p); }); }
                ScrollView {
                    anchors.fill: parent
                    contentWidth: availableWidth
                    ColumnLayout {
                        width: parent.width
                        spacing: 12
                        Label { text: "File"; font.bold: true; color: "#CFC3EE" }
                        Flow {
                            Layout.fillWidth: true
                            spacing: 8
                            Button { text: "Open… (Ctrl+O)"; onClicked: functions.open() }
                            Button { text: "Save… (Ctrl+S)"; onClicked: functions.save() }
                            Button { text: "Import old CSV…"; onClicked: screen.app.loadDialog(["Old card lists (*.csv)"], function(p) { screen.editor.loadOld(p); }) }
                            Button { text: "Export spell check…"; onClicked: screen.app.saveDialog("Spell check (*.txt)", "Cards", function(p) { screen.editor.saveSpellCheck(p); }) }
                            Button { text: "Import spell check…"; onClicked: screen.app.loadDialog(["Spell check (*.txt)"], function(p) { screen.editor.loadSpellCheck(p); }) }
                        }
                        Label {
                            visible: screen.editor.lastError !== ""
                            text: screen.editor.lastError
                            textFormat: Text.PlainText
                            color: "#FF4D4F"
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                        Label { text: "Cards"; font.bold: true; color: "#CFC3EE" }
                        Flow {
                            Layout.fillWidth: true
                            spacing: 8
                            Button { text: "New card (Ctrl+N)"; highlighted: true; onClicked: screen.editor.setup(-1) }
                            Button { text: "Undo (Ctrl+Z)"; enabled: screen.editor.canUndo; onClicked: screen.editor.undo() }
                            Button { text: "Check for duplicates"; onClicked: screen.editor.checkForDuplicates() }
                            Button { text: "All start with upper case"; onClicked: screen.editor.makeAllStartWithUpperCase() }
                            CheckBox { id: useDots; text: "end with a dot"; checked: true }
                            Button { text: useDots.checked ? "Add final dots" : "Remove final dots"; onClicked: screen.editor.makeAllEndWithDot(useDots.checked) }
                        }
                        Label { text: "Sub-categories"; font.bold: true; color: "#CFC3EE" }
                        RowLayout {
                            Layout.fillWidth: true
                            TextField {
                                id: categoryInput
                                objectName: "categoryInput"
                                Layout.fillWidth: true
                                placeholderText: "sub-category name"
                                Connections { target: screen.editor; function onCategoryInputCleared() { categoryInput.clear(); } }
                            }
                            Button { text: "Add"; onClicked: { screen.editor.addCategory(categoryInput.text); categoryInput.clear(); } }
                            Button { text: "Remove"; onClicked: screen.editor.removeCategory(categoryInput.text) }
                        }
                        Label {
                            text: screen.editor.duplicateReport.length === 0 ? "" : "Duplicate report (" + screen.editor.duplicateReport.length + ")"
                            font.bold: true
                            color: "#FFB020"
                        }
                        Repeater {
                            model: screen.editor.duplicateReport.slice(0, 200)
                            Label {
                                required property string modelData
                                text: modelData
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                Layout.fillWidth: true
                            }
                        }
                    }
                }
            }

            Panel {
                objectName: "cardWindow"
                title: "Card Screen"
                ColumnLayout {
                    anchors.fill: parent
                    spacing: 10
                    RowLayout {
                        Layout.fillWidth: true
                        Label {
                            text: screen.editor.isNewCard ? "New card" : "Editing a card"
                            color: "#CFC3EE"
                            Layout.fillWidth: true
                        }
                        Button {
                            objectName: "createButton"
                            text: "Create"
                            highlighted: true
                            visible: screen.editor.isNewCard
                            enabled: screen.editor.createEnabled
                            onClicked: screen.editor.finalizeCard()
                        }
                        Button {
                            objectName: "deleteButton"
                            text: "Delete"
                            visible: screen.editor.cardOpen && !screen.editor.isNewCard
                            onClicked: screen.editor.deleteCardButton()
                        }
                        Button { text: "Close"; onClicked: screen.editor.closeScreen() }
                    }
                    TextArea {
                        id: cardText
                        objectName: "cardTextInput"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 90
                        wrapMode: TextEdit.Wrap
                        placeholderText: "Card text"
                        textFormat: TextEdit.PlainText
                        text: screen.editor.cardText
                        font.pixelSize: 18
                        onTextChanged: if (activeFocus && text !== screen.editor.cardText) screen.editor.editCardText(text)
                        onEditingFinished: screen.editor.endEditCardText(text)
                    }
                    Label { text: "Sub-categories"; font.bold: true; color: "#CFC3EE" }
                    Flow {
                        Layout.fillWidth: true
                        spacing: 4
                        Repeater {
                            model: screen.editor.subCategoryToggles
                            CheckBox {
                                required property var modelData
                                text: modelData.name
                                checked: modelData.on
                                onToggled: screen.editor.changeSelectedCategory(modelData.name, checked)
                            }
                        }
                    }
                    Label { text: "Sticker categories"; font.bold: true; color: "#CFC3EE" }
                    Flow {
                        Layout.fillWidth: true
                        spacing: 4
                        Repeater {
                            model: screen.editor.gifCategoryToggles
                            CheckBox {
                                required property var modelData
                                text: modelData.name
                                checked: modelData.on
                                onToggled: screen.editor.changeSelectedGIFCategory(modelData.name, checked)
                            }
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        spacing: 12
                        ColumnLayout {
                            Layout.fillHeight: true
                            Layout.preferredWidth: 260
                            Label { text: "Stickers these categories show"; font.bold: true; color: "#CFC3EE" }
                            SizeFitter {
                                objectName: "stickerPreviews"
                                Layout.preferredWidth: implicitWidth
                                Layout.preferredHeight: implicitHeight
                                Flow {
                                    width: 260
                                    spacing: 6
                                    Repeater {
                                        model: screen.editor.gifPreviews
                                        StickerView {
                                            required property string modelData
                                            width: 80
                                            height: 80
                                            address: modelData
                                        }
                                    }
                                }
                            }
                            Item { Layout.fillHeight: true }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            Label { text: "Similar cards"; font.bold: true; color: "#CFC3EE" }
                            ListView {
                                objectName: "suggestions"
                                Layout.fillWidth: true
                                Layout.fillHeight: true
                                clip: true
                                model: screen.editor.suggestions
                                ScrollBar.vertical: ScrollBar {}
                                delegate: Label {
                                    required property string modelData
                                    width: ListView.view.width - 12
                                    text: modelData
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: "#CFC3EE"
                                    padding: 4
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
