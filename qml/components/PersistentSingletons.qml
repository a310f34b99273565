import QtQuick
import Game

// Every scene carries this: it makes sure the device's scene loader exists.
Item {
    id: root

    CreateSingletonOnAwake {
        type: CreateSingletonOnAwake.UltraMng
        singleton: Component {
            Item {
                objectName: "sceneLoader"
                SceneLoader {}
            }
        }
    }
}
