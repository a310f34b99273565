import QtQuick
import Game

// The services of the device, kept across scenes: the analytics start-up
// and what listens to it, the remote configuration and the news record.
Item {
    objectName: "servicesHost"
    AnalyticsStartup { objectName: "analyticsStartup" }
    AnalyticsManager { objectName: "analyticsManager" }
    NotificationManager { objectName: "notificationManager" }
    RemoteConfig { objectName: "remoteConfig" }
    NewsDisplay { objectName: "newsDisplay" }
}
