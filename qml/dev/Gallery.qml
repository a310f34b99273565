import QtQuick
import Game

// Developer gallery of the shared look: buttons, the gradient look in its
// four states, the widgets and a tutorial step. Not part of the game flow.
Item {
    id: root
    objectName: "Gallery"
    width: 1080
    height: 1920

    NightBackground {}

    Column {
        x: Theme.margin
        y: Theme.margin
        width: parent.width - 2 * Theme.margin
        spacing: Theme.gapSmall

        Title { width: parent.width; text: "Galeria" }

        PillButton { id: playBtn; width: parent.width; text: "Jogar agora"; colorStart: Theme.nhieStart; colorEnd: Theme.nhieEnd; iconText: "\u25B6" }
        Row {
            spacing: Theme.gapSmall
            PillButton { width: 460; text: "Eu nunca"; colorStart: Theme.nhieStart; colorEnd: Theme.nhieEnd }
            PillButton { width: 460; text: "Quem é mais"; colorStart: Theme.mltStart; colorEnd: Theme.mltEnd }
        }
        Row {
            spacing: Theme.gapSmall
            PillButton { width: 460; text: "Desativado"; enabled: false }
            PillButton { id: pressedDemo; width: 460; text: "Padrão" }
        }

        BodyText { width: parent.width; text: "Visual em degradê: normal, selecionado, pressionado, inativo"; color: Theme.textSecondary }
        Grid {
            columns: 2
            spacing: Theme.gapSmall
            GradientButton { id: gNormal; width: 460; text: "Normal" }
            GradientButton { id: gSelected; width: 460; text: "Selecionado"; textColor: Theme.nhieStart; Component.onCompleted: states.SetSelected(true) }
            GradientButton { id: gPressed; width: 460; text: "Pressionado"; Component.onCompleted: states.SetPressed(true) }
            GradientButton { id: gInactive; width: 460; text: "Inativo"; Component.onCompleted: states.SetInactive(true) }
        }
        Row {
            spacing: Theme.gapSmall
            GradientButton { width: 300; height: 200; radius: 48; text: "90°"; Component.onCompleted: states.SetColor(Theme.mltStart, Theme.mltEnd, 90) }
            GradientButton { width: 300; height: 200; radius: 48; text: "45°"; Component.onCompleted: states.SetColor("#2ECC71", "#00C2FF", 45) }
            GradientButton { width: 300; height: 200; radius: 48; text: "180°"; Component.onCompleted: states.SetColor("#FFB020", "#FF4D4F", 180) }
        }

        Panel {
            width: parent.width
            height: 420
            Column {
                width: parent.width
                spacing: Theme.gapMedium
                Row {
                    spacing: Theme.gapMedium
                    SlideSwitch { id: sw1; checked: true }
                    BodyText { text: "Som"; color: Theme.textPrimary; anchors.verticalCenter: parent.verticalCenter }
                    SlideSwitch { id: sw2; checked: false }
                    BodyText { text: "Vibração"; color: Theme.textPrimary; anchors.verticalCenter: parent.verticalCenter }
                }
                Row {
                    spacing: Theme.gapLarge
                    WaitingDots { anchors.verticalCenter: parent.verticalCenter }
                    Spinner { size: 110 }
                    Chip { text: "Festa"; color: Theme.nhieStart; anchors.verticalCenter: parent.verticalCenter }
                    Chip { text: "Amigos"; color: Theme.mltEnd; anchors.verticalCenter: parent.verticalCenter }
                }
                SocialLinks { links: [{ label: "IG", url: "https://example.org/ig" }, { label: "TT", url: "https://example.org/tt" }, { label: "YT", url: "https://example.org/yt" }] }
            }
        }

        Item {
            width: parent.width
            height: 200
            Rectangle {
                id: slideDemo
                x: 0
                width: parent.width
                height: 200
                radius: Theme.cardRadius
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: Theme.mltStart }
                    GradientStop { position: 1; color: Theme.mltEnd }
                }
                Title { anchors.centerIn: parent; font.pixelSize: Theme.headingSize; text: "Entrou deslizando" }
                SimpleAnimation { slide: true; slidePositionAdd: Qt.point(0, 200); slideTime: 0.3; fadeIn: true; fadeComponent: slideDemo; fadeTime: 0.3 }
            }
        }
    }

    TutorialStep {
        id: tip
        title: "Dica"
        text: "Toque em Jogar agora para começar!"
        highlight: [playBtn]
    }
    FTUEStart { ftueType: FTUEStart.Simple; startDelay: 0.3; ftueKey: "FTUE_GALLERY"; fisrtStep: tip.step }
}
