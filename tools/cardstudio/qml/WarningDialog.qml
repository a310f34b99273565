import QtQuick
import QtQuick.Controls
import Studio

// The modal warning window of an editor.
Dialog {
    id: dialog
    required property WarningWindow warning
    anchors.centerIn: parent
    width: Math.min(parent.width - 80, 620)
    modal: true
    closePolicy: Popup.NoAutoClose
    visible: warning.visible
    title: warning.title
    footer: DialogButtonBox {
        Button {
            text: "OK"
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            onClicked: dialog.warning.confirm()
        }
        Button {
            text: "Cancel"
            visible: dialog.warning.cancelVisible
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            onClicked: dialog.warning.cancel()
        }
    }
    Label {
        width: dialog.availableWidth
        text: dialog.warning.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }
}
