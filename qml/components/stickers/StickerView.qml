import QtQuick
import Game

// One animated sticker with its loading animation. The sticker logic
// (`logic`) picks and loads it; this item only draws what it publishes.
Item {
    id: root

    property alias logic: sticker
    property alias categories: sticker.categories
    property alias updateOnEnable: sticker.updateOnEnable
    property alias loadOnStart: sticker.loadOnStart
    // A given address to show (previews); loaded once the sticker is active,
    // so its handlers are listening.
    property string address: ""

    function showAddress() {
        if (sticker.activeAndEnabled && address !== "")
            sticker.LoadGif(address);
    }
    onAddressChanged: showAddress()

    width: 300
    height: 300

    Sticker {
        id: sticker
        objectName: root.objectName + "Logic"
        errorImg: "qrc:/packaged/Icons/Stickers/error.png"
        onActiveChanged: if (activeAndEnabled) root.showAddress()
    }

    GifImage {
        id: picture
        objectName: root.objectName + "Image"
        anchors.fill: parent
        source: sticker.img
    }

    // The loading animation's own object, shown while the sticker comes.
    Item {
        id: loading
        anchors.centerIn: parent
        width: Math.min(parent.width, 120)
        height: width
        visible: sticker.loadingActive
        GifImage {
            anchors.fill: parent
            source: sticker.loadingImg
        }
    }
}
