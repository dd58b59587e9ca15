import QtQuick 2.15
import QtTest 1.15
import vantel.quill 1.0

Item {
    id: window
    width: 600
    height: 300

    // Counts its triggers, like a Base::Action seen from QML.
    component CountingAction: QtObject {
        property bool enabled: true
        property int triggers: 0
        function trigger() { if (enabled) ++triggers }
    }

    CountingAction { id: cancel }
    CountingAction { id: download }
    CountingAction { id: restart }
    CountingAction { id: pause }
    CountingAction { id: play }

    Component {
        id: controlComponent
        MediaItemControl {
            width: 40
            height: 40
            cancelAction: cancel
            downloadAction: download
            restartAction: restart
            pauseAction: pause
            playAction: play
        }
    }

    // The parts of the player view model and its player that the items read.
    QtObject {
        id: fakePlayer
        property int state: 0
        property real time: 65000
        property real maxTime: 200000
    }
    QtObject {
        id: fakeViewModel
        property var player: fakePlayer
        property var currentItem: QtObject { property string title: "Song" }
        property var playAction: CountingAction {}
        property var nextAction: CountingAction {}
        property var previousAction: CountingAction {}
    }

    Component {
        id: controlsComponent
        MediaPlayerControls { width: 500; playerViewModel: fakeViewModel }
    }
    Component {
        id: timeLineComponent
        MediaPlayerTimeLine { width: 400; playerViewModel: fakeViewModel }
    }

    TestCase {
        name: "FamilyItems"
        when: windowShown

        // The hand rests away from where the tests make their controls: one made under a
        // resting pointer came there by itself, and is held for its moment.
        function init() {
            mouseMove(window, window.width - 1, window.height - 1)
            fakePlayer.time = 65000
            fakePlayer.maxTime = 200000
            fakePlayer.state = 0
            var actions = [cancel, download, restart, pause, play]
            for (var i = 0; i < actions.length; ++i)
                actions[i].triggers = 0
        }

        function test_mediaItemControlStates_data() {
            return [
                { tag: "busy", state: MediaItemControl.BusyState, ring: true, fade: "#000000",
                  opacity: 0.6, icon: "qrc:/image/cross.png", action: "cancel" },
                { tag: "download", state: MediaItemControl.DownloadState, ring: false, fade: "#000000",
                  opacity: 0.6, icon: "qrc:/image/download-minimal.png", action: "download" },
                { tag: "restart", state: MediaItemControl.RestartState, ring: false, fade: "#000000",
                  opacity: 0.6, icon: "qrc:/image/restart.png", action: "restart" },
                { tag: "error", state: MediaItemControl.ErrorState, ring: false, fade: "#FC461E",
                  opacity: 0.4, icon: "", action: "" },
                { tag: "playing", state: MediaItemControl.PlayingState, ring: false, fade: "#000000",
                  opacity: 0.4, icon: "qrc:/image/pause.png", action: "pause" },
                { tag: "paused", state: MediaItemControl.PausedState, ring: false, fade: "#000000",
                  opacity: 0.2, icon: "qrc:/image/play.png", action: "play" },
                { tag: "no state", state: -1, ring: false, fade: "#000000",
                  opacity: 0, icon: "", action: "" },
                { tag: "unknown state", state: 42, ring: false, fade: "#000000",
                  opacity: 0, icon: "", action: "" },
            ]
        }

        function test_mediaItemControlStates(data) {
            var control = createTemporaryObject(controlComponent, window, { itemState: data.state })
            verify(control)
            var fade = findChild(control, "fade")
            verify(Qt.colorEqual(fade.color, data.fade), "fade colour " + fade.color)
            compare(fade.opacity, data.opacity)
            compare(findChild(control, "ringLoader").item !== null, data.ring)
            compare(findChild(control, "errorMarkLoader").item !== null,
                    data.state === MediaItemControl.ErrorState)
            var button = findChild(control, "buttonLoader").item
            compare(button !== null, data.icon !== "")
            if (!button)
                return
            compare(button.iconSource, data.icon)
            mouseClick(button)
            var actions = { cancel: cancel, download: download, restart: restart, pause: pause, play: play }
            for (var name in actions)
                compare(actions[name].triggers, name === data.action ? 1 : 0, name)
        }

        function test_ringIsEmptyUntilProgressChanges() {
            var control = createTemporaryObject(controlComponent, window,
                                                { progress: 50, itemState: MediaItemControl.BusyState })
            var ring = findChild(control, "ringLoader").item
            compare(ring.angle, -Math.PI / 2)
            control.progress = 75
            compare(ring.angle, 2 * Math.PI * 0.75 - Math.PI / 2)
            control.itemState = MediaItemControl.PausedState
            compare(findChild(control, "ringLoader").item, null)
        }

        function test_playerControlsReadTheTime() {
            var controls = createTemporaryObject(controlsComponent, window)
            compare(findChild(controls, "timeLabel").text, "01:05 / 03:20   Song")
            verify(findChild(controls, "playButton").enabled)
            compare(findChild(controls, "playButton").iconSource, "qrc:/image/play.png")
            fakePlayer.state = 1
            compare(findChild(controls, "playButton").iconSource, "qrc:/image/pause.png")
        }

        function test_playerControlsWithoutSource() {
            fakePlayer.maxTime = 0
            var controls = createTemporaryObject(controlsComponent, window)
            compare(findChild(controls, "timeLabel").text, "")
            verify(!findChild(controls, "playButton").enabled)
            verify(!findChild(controls, "nextButton").enabled)
            verify(!findChild(controls, "previousButton").enabled)
        }

        function test_playButtonTriggersTheViewModel() {
            var controls = createTemporaryObject(controlsComponent, window)
            var before = fakeViewModel.playAction.triggers
            mouseClick(findChild(controls, "playButton"))
            compare(fakeViewModel.playAction.triggers, before + 1)
        }

        function test_timeLineClickSeeks() {
            var line = createTemporaryObject(timeLineComponent, window)
            verify(line.visible)
            mouseClick(line, line.width / 2, line.height / 2)
            compare(fakePlayer.time, fakePlayer.maxTime / 2)
            compare(findChild(line, "progressBar").width, line.width / 2)
        }

        function test_timeLineHiddenWithoutSource() {
            fakePlayer.maxTime = 0
            var line = createTemporaryObject(timeLineComponent, window)
            verify(!line.visible)
            compare(line.xToTime(100), 0)
        }

        function test_familyGuiTypesInstantiate_data() {
            return [ { tag: "Advertisement" }, { tag: "Palette" }, { tag: "SystemButton" },
                     { tag: "TextFieldMenu" }, { tag: "Theme" } ]
        }

        function test_familyGuiTypesInstantiate(data) {
            var object = Qt.createQmlObject("import vantel.quill.gui 1.0\n" + data.tag + " {}", window)
            verify(object)
            object.destroy()
        }

        function test_advertisementShowsPictureOrText() {
            var banner = Qt.createQmlObject("import vantel.quill.gui 1.0\nAdvertisement {}", window)
            compare(banner.visible, false)
            compare(banner.implicitHeight, 0)
            var closed = 0
            banner.advertisementClosed.connect(function() { ++closed })

            banner.show("https://127.0.0.1/", "Try it", "")
            verify(banner.visible)
            verify(findChild(banner, "advertisementText").visible)
            verify(!findChild(banner, "advertisementPicture").visible)
            verify(banner.implicitHeight > 0)

            banner.show("https://127.0.0.1/", "", "qrc:/image/logo.png")
            verify(!findChild(banner, "advertisementText").visible)
            verify(findChild(banner, "advertisementPicture").visible)
            // The picture at its own size, whatever the banner's width, over a 5 px margin.
            var picture = findChild(banner, "advertisementImage")
            tryCompare(picture, "status", Image.Ready)
            verify(picture.implicitWidth > 0)
            banner.width = picture.implicitWidth / 2 + 16
            compare(picture.width, picture.implicitWidth)
            compare(findChild(banner, "advertisementPicture").height, picture.implicitHeight + 5)

            findChild(banner, "advertisementCloseButton").clicked()
            compare(banner.visible, false)
            compare(closed, 1)
            banner.destroy()
        }
    }
}
