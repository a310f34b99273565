import QtQuick
import Game

// The device's interface sound player; every scene that plays sounds carries
// one (a second one, while the first lives, removes itself).
Item {
    objectName: "audioHost"
    AudioManager {
        objectName: "audioManager"
    }
}
