import QtQuick

// The 18+ confirmation of the play control: the first button confirms.
QtObject {
    property int type: 3
    property string textID: "MENU_PLUS18_TEXT"
    property string button1TextID: "MENU_PLUS18_YES"
    property bool hasButton2: true
    property string button2TextID: "MENU_PLUS18_NO"
    property bool pureTexts: false
}
