import QtQuick

// A box that takes its content's size, each side kept within 0 .. 550, and
// scrolls what does not fit.
Flickable {
    id: fitter
    default property alias content: holder.data
    property real minimum: 0
    property real maximum: 550
    implicitWidth: Math.max(minimum, Math.min(maximum, holder.childrenRect.width))
    implicitHeight: Math.max(minimum, Math.min(maximum, holder.childrenRect.height))
    contentWidth: holder.childrenRect.width
    contentHeight: holder.childrenRect.height
    clip: true
    Item { id: holder; width: fitter.width }
}
