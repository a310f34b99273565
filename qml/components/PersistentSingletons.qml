import QtQuick
import Game

// Every scene carries this: it makes sure the device's scene loader, session
// hub, services and background exist, and gives the scene its dialog host and sound
// player. It sits above the scene's own content so dialogs draw over
// everything, tutorials included.
Item {
    id: root
    anchors.fill: parent
    z: 2000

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

    CreateSingletonOnAwake {
        type: CreateSingletonOnAwake.ServicesMng
        singleton: Component { ServicesHost {} }
    }

    AdsHost {}

    SharedBackground {
        background: Component { NightBackground {} }
    }

    AudioHost {}

    DialogHost {}
}
