import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Dialogs
import Studio

// The studio window: three authoring screens behind a tab bar, one file
// dialog and one warning for all of them, and the unsaved-changes prompt.
ApplicationWindow {
    id: window

    required property Studio studio
    readonly property bool capturing: !studio.post.panelVisible

    width: 1400
    height: 900
    minimumWidth: 980
    minimumHeight: 640
    visible: false
    title: "Card Studio" + (studio.dirty ? " *" : "")

    palette {
        window: "#1B1035"
        windowText: "#FFFFFF"
        base: "#2E1A55"
        alternateBase: "#3A2368"
        text: "#FFFFFF"
        button: "#3A2368"
        buttonText: "#FFFFFF"
        highlight: "#FF2E88"
        highlightedText: "#FFFFFF"
        placeholderText: "#9A8CC0"
        mid: "#4D3480"
        dark: "#140B28"
        light: "#5A3F8F"
    }
    font.family: "Inter"
    font.pixelSize: 14

    // One file dialog, set up by each handler (filters, name, title, button).
    FileDialog {
        id: fileDialog
        objectName: "fileDialog"
        property var chosen: null
        onAccepted: {
            const path = decodeURIComponent(selectedFile.toString().replace(/^file:\/\//, ""));
            if (chosen) chosen(path);
        }
    }
    function saveDialog(filter, name, done) {
        fileDialog.fileMode = FileDialog.SaveFile;
        fileDialog.nameFilters = [filter];
        fileDialog.defaultSuffix = filter.replace(/.*\*\.([a-z]+).*/, "$1");
        fileDialog.selectedFile = fileDialog.currentFolder + "/" + name + "." + fileDialog.defaultSuffix;
        fileDialog.title = "Save";
        fileDialog.acceptLabel = "Save";
        fileDialog.chosen = done;
        fileDialog.open();
    }
    function loadDialog(filters, done) {
        fileDialog.fileMode = FileDialog.OpenFile;
        fileDialog.nameFilters = filters;
        fileDialog.title = "Load";
        fileDialog.acceptLabel = "Select";
        fileDialog.chosen = done;
        fileDialog.open();
    }

    header: ToolBar {
        visible: !window.capturing
        background: Rectangle { color: "#140B28" }
        RowLayout {
            anchors.fill: parent
            spacing: 16
            Label {
                text: "Card Studio"
                font.family: "Comfortaa"
                font.bold: true
                font.pixelSize: 20
                leftPadding: 16
            }
            TabBar {
                id: tabs
                objectName: "sceneTabs"
                Layout.fillWidth: true
                currentIndex: ["Cards", "Stickers", "Post"].indexOf(window.studio.scene)
                onCurrentIndexChanged: window.studio.ChangeSceneByName(["Cards", "Stickers", "Post"][currentIndex])
                TabButton { text: "Cards"; width: implicitWidth + 24 }
                TabButton { text: "Stickers"; width: implicitWidth + 24 }
                TabButton { text: "Post mock-up"; width: implicitWidth + 24 }
            }
            Label {
                text: window.studio.dirty ? "Unsaved changes" : "All saved"
                color: window.studio.dirty ? "#FFB020" : "#2ECC71"
                rightPadding: 16
            }
        }
    }

    StackLayout {
        anchors.fill: parent
        currentIndex: ["Cards", "Stickers", "Post"].indexOf(window.studio.scene)
        CardsScreen { editor: window.studio.cards; app: window }
        StickersScreen { editor: window.studio.stickers; app: window }
        PostScreen { post: window.studio.post; app: window }
    }

    WarningDialog { warning: window.studio.cards.warning }
    WarningDialog { warning: window.studio.stickers.warning }

    // Closing with unsaved edits asks first.
    property bool closeConfirmed: false
    onClosing: function(close) {
        if (studio.dirty && !closeConfirmed) {
            close.accepted = false;
            unsaved.open();
        }
    }
    Dialog {
        id: unsaved
        objectName: "unsavedDialog"
        anchors.centerIn: parent
        modal: true
        title: "Unsaved changes"
        standardButtons: Dialog.Discard | Dialog.Cancel
        Label { text: "Some edits are not saved to a file. Close anyway and lose them?" }
        onDiscarded: { window.closeConfirmed = true; unsaved.close(); window.close(); }
    }

    Shortcut { sequences: [StandardKey.Undo]; enabled: window.studio.scene === "Cards"; onActivated: window.studio.cards.undo() }
}
