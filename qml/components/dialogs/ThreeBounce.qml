pragma ComponentBehavior: Bound
import QtQuick
import Game

// Three dots that bob in turn while something loads.
Row {
    spacing: 22
    Repeater {
        model: 3
        Rectangle {
            id: dot
            required property int index
            width: 30
            height: 30
            radius: 15
            color: index === 1 ? Theme.nhieEnd : Theme.nhieStart
            // In turn: each dot hops during half a second of every second.
            transform: Translate { y: -22 * hop.value }
            Wave { id: hop; shape: Wave.Bounce; period: 1.0; duty: 0.52; delay: dot.index * 0.14 }
        }
    }
}
