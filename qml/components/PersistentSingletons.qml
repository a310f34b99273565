import QtQuick
import Game

// Every scene carries this: it makes sure the device's scene loader and
// session hub exist.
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

    CreateSingletonOnAwake {
        type: CreateSingletonOnAwake.GameMng
        singleton: Component {
            Item {
                objectName: "gameManager"
                GameManager {}
            }
        }
    }
}
