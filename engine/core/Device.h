#pragma once

// moc cannot parse <coroutine> (pulled in through the scheduler).
#ifndef Q_MOC_RUN
#include "FrameQueue.h"
#include "KeyValueStore.h"
#include "Log.h"
#include "Platform.h"
#include "Random.h"
#include "Resources.h"
#include "Scheduler.h"
#endif

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QUrl>
#include <QVariantMap>

#ifndef Q_MOC_RUN
#include <memory>
#include <optional>
#include <typeindex>
#include <unordered_map>
#include <vector>
#endif

class QQmlComponent;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace engine {

class Component;

struct DeviceOptions {
    QString name = QStringLiteral("device");
    // Folder of the device's persistent files; empty = the platform's
    // app-data folder. Ignored when persistent is false.
    QString dataDir;
    bool persistent = true;
    std::optional<std::uint64_t> seed;
    bool echoLog = true;
    // Design canvas in canvas units.
    int canvasWidth = 1080;
    int canvasHeight = 1920;
};

// One device: a QML engine with its own context, and the services and
// per-device singletons of that device. Nothing is shared between two
// devices of one process except what a test hands both.
//
// The frame loop (step):
//   1. run the work queued between frames (network and service replies),
//   2. start() of newly active components, then update() of active ones,
//   3. routines waiting for a frame, seconds or a condition,
//   4. tweens, 5. timers, 6. routines waiting for the end of the frame,
//   7. objects destroyed during the frame are deleted,
//   8. the settings store is saved when it changed (at most once a second;
//      always on shutdown).
// In the app the loop follows the window's frames; tests call step/advance.
class Device : public QObject {
    Q_OBJECT

public:
    explicit Device(DeviceOptions options = {});
    ~Device() override;

    Device(const Device &) = delete;
    Device &operator=(const Device &) = delete;

    static Device *of(const QObject *object);
    static Device *fromEngine(const QQmlEngine *engine);
    static void keepFromQml(QObject *object);

    const QString &name() const { return m_options.name; }
    QQmlEngine *engine() const { return m_engine; }
    Log &log() { return m_log; }
    KeyValueStore &store() { return *m_store; }
    Random &random() { return m_random; }
    Resources &resources() { return m_resources; }
    Platform &platform() { return m_platform; }
    Scheduler &scheduler() { return m_scheduler; }
    FrameQueue &queue() { return m_queue; }
    QString dataDir() const { return m_dataDir; }

    // Thread-safe: runs the task on the main thread at the start of the next
    // frame.
    void post(FrameQueue::Task task) { m_queue.post(std::move(task)); }
    Poster poster();

    // Time.
    double time() const { return m_time; }
    double unscaledTime() const { return m_unscaledTime; }
    double deltaTime() const { return m_deltaTime; }
    std::uint64_t frameCount() const { return m_frame; }
    double timeScale() const { return m_timeScale; }
    void setTimeScale(double scale) { m_timeScale = scale; }

    void step(double dt = 1.0 / 60.0);
    // Steps frames of dt until `seconds` have passed.
    void advance(double seconds, double dt = 1.0 / 60.0);

    // Per-device singletons: created on first use with (Device &), destroyed
    // with the device in reverse order of creation.
    template <class T>
    T &service()
    {
        const std::type_index key(typeid(T));
        if (auto it = m_services.find(key); it != m_services.end()) {
            return *static_cast<T *>(it->second.get());
        }
        auto owned = std::shared_ptr<T>(new T(*this));
        T &ref = *owned;
        m_services.emplace(key, owned);
        m_serviceOrder.push_back(owned);
        return ref;
    }
    template <class T>
    T *findService()
    {
        const auto it = m_services.find(std::type_index(typeid(T)));
        return it == m_services.end() ? nullptr : static_cast<T *>(it->second.get());
    }
    // The create() of every QML singleton that is a device service: the
    // service of the device whose engine asks, kept (and deleted) by the
    // device, never by QML.
    template <class T>
    static T *qmlSingleton(QQmlEngine *engine)
    {
        T *s = &fromEngine(engine)->service<T>();
        keepFromQml(s);
        return s;
    }

    // The design canvas and its layers: background (behind every scene),
    // scene (replaced by scene changes) and persistent (objects that survive
    // scene changes, above the scene).
    QQuickItem *canvas() const { return m_canvas; }
    QQuickItem *backgroundLayer() const { return m_background; }
    QQuickItem *sceneLayer() const { return m_sceneLayer; }
    QQuickItem *persistentLayer() const { return m_persistent; }

    // The canvas follows the window's shape: it keeps its design width and
    // grows taller on a window taller than the design shape (so a tall
    // phone gets more room, not black bars); on a wider window (a tablet)
    // it keeps the design size, centred. The background layer covers the
    // whole window; the scene and persistent layers cover the safe area,
    // the canvas less the insets kept free on a tall phone for the status
    // bar and camera above and the gesture bar below.
    // The whole window in canvas units (the canvas itself without a window).
    QRectF viewport() const { return m_viewport; }
    // Canvas height above the design height (0 on a design-shaped or wider window).
    qreal extraHeight() const { return m_extraHeight; }
    qreal safeTop() const { return m_safeTop; }
    qreal safeBottom() const { return m_safeBottom; }
    // Largest insets a tall canvas keeps free, in canvas units.
    static constexpr qreal maxSafeTop = 96;
    static constexpr qreal maxSafeBottom = 48;

    // Creates a QML object under parent (the canvas when null). The parent is
    // set before the object completes, so its components see where they are.
    QObject *create(const QUrl &url, QQuickItem *parent = nullptr, const QVariantMap &properties = {});
    QObject *create(QQmlComponent *component, QQuickItem *parent = nullptr, const QVariantMap &properties = {});
    QObject *createFromText(const QByteArray &qml, QQuickItem *parent = nullptr, const QVariantMap &properties = {});

    // Deletes the object at the end of the current frame, or of the next one
    // when called between frames (an object may ask for its own removal while
    // it is being created). Items disappear from view at once; components get
    // onDisable/onDestroy before the delete.
    void destroyObject(QObject *object);
    // Deletes at once; use only outside a frame.
    void destroyNow(QObject *object);

    QObject *findObject(const QString &objectName) const;
    template <class T>
    T *findObject(const QString &objectName) const
    {
        return qobject_cast<T *>(findObject(objectName));
    }
    QList<QObject *> findAllObjects(const QString &objectName) const;

    // The window the canvas is shown in, created on demand (not shown).
    QQuickWindow *window();
    void attachWindow(QQuickWindow *window, bool driveFrames);
    // Renders the window at its size and writes a PNG.
    bool capture(const QString &pngPath);

    // Component bookkeeping, called by Component.
    void componentActivated(Component *c);
    void componentDeactivated(Component *c);
    void componentGone(Component *c);
    std::size_t activeComponentCount() const;

    // Saves the store and tears down the scene (the app calls this on quit;
    // the destructor calls it too).
    void shutdown();

signals:
    void frameEnded();
    // The canvas, its viewport or its safe area changed with the window.
    void canvasResized();

private:
    void fitCanvas();
    void processDestroyQueue();
    void teardownTree(QObject *object);
    static void findAll(QObject *root, const QString &name, QList<QObject *> &out, bool firstOnly);

    DeviceOptions m_options;
    QString m_dataDir;
    Log m_log;
    std::unique_ptr<KeyValueStore> m_store;
    Random m_random;
    Resources m_resources;
    Platform m_platform;
    Scheduler m_scheduler;
    FrameQueue m_queue;
    QQmlEngine *m_engine = nullptr;

    QQuickItem *m_canvas = nullptr;
    QQuickItem *m_background = nullptr;
    QRectF m_viewport;
    qreal m_extraHeight = 0;
    qreal m_safeTop = 0;
    qreal m_safeBottom = 0;
    QQuickItem *m_sceneLayer = nullptr;
    QQuickItem *m_persistent = nullptr;
    QPointer<QQuickWindow> m_window;
    bool m_ownsWindow = false;

    double m_time = 0.0;
    double m_unscaledTime = 0.0;
    double m_deltaTime = 0.0;
    double m_timeScale = 1.0;
    double m_lastSave = 0.0;
    std::uint64_t m_frame = 0;
    qint64 m_lastWindowFrameNs = -1;
    bool m_inFrame = false;
    bool m_shutDown = false;

    std::vector<Component *> m_updating;
    bool m_updatingHoles = false;
    std::vector<QPointer<Component>> m_pendingStart;
    std::vector<QPointer<QObject>> m_destroyQueue;

    std::unordered_map<std::type_index, std::shared_ptr<void>> m_services;
    std::vector<std::shared_ptr<void>> m_serviceOrder;
};

} // namespace engine
