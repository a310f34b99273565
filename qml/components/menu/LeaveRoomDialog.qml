import QtQuick

// The confirmation asked before leaving: the first button stays, the second leaves.
QtObject {
    property int type: 0
    property string textID: "MENU_LEAVE_TEXT"
    property string button1TextID: "MENU_LEAVE_STAY"
    property bool hasButton2: true
    property string button2TextID: "MENU_LEAVE_GO"
    property bool pureTexts: false
}
