pragma Singleton
import QtQuick

// The look every screen shares: colours, gradients, type, sizes and motion,
// in design-canvas units (1080 x 1920).
QtObject {
    id: theme

    // Night background.
    readonly property color backgroundTop: "#1B1035"
    readonly property color backgroundBottom: "#2A0E4A"
    readonly property color backgroundGlowA: "#FF2E88"
    readonly property color backgroundGlowB: "#00C2FF"

    // Game accents (gradient start and end), deep enough that white text on
    // them reads at 4.5:1 or better (the glows keep the bright tones).
    readonly property color nhieStart: "#CC2266"
    readonly property color nhieEnd: "#C04A00"
    readonly property color mltStart: "#0A6FC2"
    readonly property color mltEnd: "#5B3FD9"
    readonly property color neutralStart: "#7650F0"
    readonly property color neutralEnd: "#5A3BD6"

    // Surfaces and text.
    readonly property color surface: "#2E1A55"
    readonly property color surfaceRaised: "#3A2368"
    readonly property color surfaceLine: "#4D3480"
    readonly property color textPrimary: "#FFFFFF"
    readonly property color textSecondary: "#CFC3EE"
    readonly property color textMuted: "#B3A7DA"
    readonly property color shadow: "#66000000"
    readonly property color backdrop: Qt.rgba(0, 0, 0, 0.9)

    // States.
    readonly property color inactive: Qt.rgba(0.5, 0.5, 0.5, 0.5)
    readonly property color inactiveSolid: Qt.rgba(0.5, 0.5, 0.5, 1)
    readonly property real inactiveOpacity: 0.5
    readonly property color success: "#2ECC71"
    readonly property color warning: "#FFB020"
    readonly property color error: "#FF4D4F"
    // Fills of buttons in the answer colours, under white text.
    readonly property color successDeep: "#16803F"
    readonly property color errorDeep: "#C62828"

    // Type.
    readonly property string headingFont: "Comfortaa"
    readonly property string bodyFont: "Inter"
    readonly property int titleSize: 92
    readonly property int headingSize: 72
    // At most 64: larger glyphs leave the software rasterizer's glyph cache
    // and are filled as outlines, a frame's budget for one card's text.
    readonly property int cardTextSize: 64
    readonly property int cardTextMinSize: 44
    readonly property int buttonTextSize: 56
    readonly property int bodySize: 42
    readonly property int smallSize: 36
    readonly property int minTextSize: 34

    // Canvas and spacing.
    readonly property int canvasWidth: 1080
    readonly property int canvasHeight: 1920
    readonly property int margin: 64
    readonly property int gapSmall: 24
    readonly property int gapMedium: 40
    readonly property int gapLarge: 64
    readonly property int minTapSize: 144
    readonly property int primaryButtonHeight: 160

    // Shapes.
    readonly property int cardRadius: 56
    readonly property int dialogRadius: 48
    readonly property int chipRadius: 32
    readonly property int dialogWidth: 900
    readonly property int cardWidth: 880
    readonly property int cardHeight: 1240

    // Motion, in seconds.
    readonly property real quick: 0.2
    readonly property real normal: 0.3
    readonly property real slow: 0.4
    // The card's base time: its fly-out, and its turn over (two halves).
    readonly property real cardTurn: 0.4

    // A colour a step darker (pressed buttons).
    function darker(c) { return Qt.darker(c, 1.25) }
    // Start and end of a game's accent gradient by game name.
    // By GameOptionsData.Accent: 0 neutral, 1 warm (NHIE), 2 cool (MLT).
    readonly property list<color> accentStarts: [neutralStart, nhieStart, mltStart]
    readonly property list<color> accentEnds: [neutralEnd, nhieEnd, mltEnd]
    // The bright tone of each accent, for glows around picked elements.
    readonly property list<color> accentGlows: ["#9D7BFF", backgroundGlowA, backgroundGlowB]
}
