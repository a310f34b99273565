import QtQuick
import Game

// Makes sure the device's advertising component exists for the whole run,
// with the house clip's player drawn over everything.
CreateSingletonOnAwake {
    type: CreateSingletonOnAwake.AdsMng
    singleton: Component {
        Item {
            objectName: "gameAds"
            width: parent ? parent.width : Theme.canvasWidth
            height: parent ? parent.height : Theme.canvasHeight
            GameAds {
                id: ads
                objectName: "gameAdsLogic"
                minimumTimeToShowRV: 60
            }
            HouseAdView {
                anchors.fill: parent
                provider: ads.houseAd
            }
        }
    }
}
