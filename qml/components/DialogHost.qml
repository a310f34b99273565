import QtQuick
import Game

// The dialog host of a scene: place it last in the scene so dialogs draw
// above everything else.
//
//   DialogHost {}
//   ... DialogService.instance.ShowDialog(myRecord, onFirst, onSecond)
Item {
    id: host
    objectName: "dialogHost"
    anchors.fill: parent
    z: 1000

    DialogManager {
        objectName: "dialogManager"
        dialogCanvas: host
        dialogDelay: 0.5
    }
}
