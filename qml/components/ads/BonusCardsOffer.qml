import QtQuick
import Game

// The bonus-card offer of a game scene: the offer logic, which stays active
// for the whole scene, and its panel, shown only while an offer is open.
//
//   BonusCardsOffer { game: root.game; accentStart: Theme.nhieStart; accentEnd: Theme.nhieEnd }
Item {
    id: root
    property alias game: offer.game
    property alias logic: offer
    property color accentStart: Theme.nhieStart
    property color accentEnd: Theme.nhieEnd
    anchors.fill: parent
    z: 1000

    RewardedCategoryManager {
        id: offer
        objectName: "rewardedCategoryManager"
        gameOptions: GameOptionsData
        categoriesDialog: panel.dialog
        categoryContent: panel.content
        infoCard: panel.info
        interactionDelay: 0.5
        // Bonus cards per video, unless the remote setting says otherwise.
        cardsToAdd: 3
        // Chance of an offer by requests since the last one: none in the
        // first few cards, then more and more likely.
        probabilityCurve: [
            { time: 0, value: 0 },
            { time: 5, value: 0, outTangent: 0.05 },
            { time: 12, value: 0.35, inTangent: 0.05, outTangent: 0.08 },
            { time: 20, value: 1, inTangent: 0.08 }
        ]
        categoryButton: Component { RVCategoryTile {} }
        plus18Dialog: plus18
    }

    RVOfferPanel {
        id: panel
        accentStart: root.accentStart
        accentEnd: root.accentEnd
        onDeclined: offer.DeclinedRV()
        locked: offer.panelLocked
        offerText: offer.offerText
    }

    DialogRecord {
        id: plus18
        objectName: "rvPlus18Dialog"
        type: DialogTypes.Plus18
        textID: "RV_PLUS18_TEXT"
        button1TextID: "MENU_PLUS18_YES"
        hasButton2: true
        button2TextID: "MENU_PLUS18_NO"
    }
}
