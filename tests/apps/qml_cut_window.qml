// A Qt Quick window at its opening size, 240x120, too narrow for its
// buttons: the window's right edge cuts "Cut" in two, its middle beyond the
// edge, and "Beyond" lies wholly past it. Prints "qml: ready" once loaded and "qml: clicked <button>" for each
// click (on stderr, as qmlscene writes console.log).
import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15

Window {
    title: "qvworker qml cut"
    width: 240
    height: 120
    visible: true
    Row {
        x: 10
        y: 30
        spacing: 10
        Button { text: "Shown"; width: 100; onClicked: console.log("clicked Shown") }
        Button { text: "Cut"; width: 300; onClicked: console.log("clicked Cut") }
        Button { text: "Beyond"; width: 100; onClicked: console.log("clicked Beyond") }
    }
    Component.onCompleted: console.log("ready")
}
