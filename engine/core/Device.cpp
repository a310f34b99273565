/*
 * Runs a self-contained game world: clocks, scheduler, settings store, QML engine and a canvas of
 * stacked layers. step() is one frame and goes through its phases in a fixed order, from queued
 * tasks, starts and updates to routines, tweens, timers, deletions and saving. Components report
 * when they become active or inactive, which fills the lists that step() walks. create() puts QML
 * objects on the canvas and destroyObject() queues them for the end of the frame. Frames come from
 * direct calls, from advance() or from an attached window's rendering.
 */
#include "Device.h"

#include "Component.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>

#include <algorithm>

namespace engine {

namespace {
// Lets an object that knows only its QML engine find its device; the constructor adds the entry
// and the destructor removes it.
QHash<const QQmlEngine *, Device *> &engineMap()
{
    static QHash<const QQmlEngine *, Device *> map;
    return map;
}

QQuickItem *makeLayer(QQuickItem *parent, const QString &name, qreal z)
{
    auto *layer = new QQuickItem(parent);
    layer->setObjectName(name);
    layer->setParentItem(parent);
    layer->setZ(z);
    layer->setWidth(parent->width());
    layer->setHeight(parent->height());
    return layer;
}
} // namespace

// A given seed makes the random sequence repeatable; otherwise random_device supplies one.
Device::Device(DeviceOptions options)
    : m_options(std::move(options)), m_log(m_options.name),
      m_random(m_options.seed ? *m_options.seed : std::random_device{}()), m_scheduler(&m_log)
{
    m_log.setEcho(m_options.echoLog && !qEnvironmentVariableIsSet("GAME_LOG_QUIET"));
    QString storePath;
    if (m_options.persistent) {
        m_dataDir = m_options.dataDir.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                                : m_options.dataDir;
        QDir().mkpath(m_dataDir);
        storePath = m_dataDir + QStringLiteral("/settings.json");
    }
    m_store = std::make_unique<KeyValueStore>(storePath, &m_log);

    m_engine = new QQmlEngine(this);
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    // Registered before any QML object exists, because a component looks its device up while its
    // creation completes.
    engineMap().insert(m_engine, this);

    // Has no QObject parent, and attachWindow() gives it only a visual one, so the destructor must
    // delete it.
    m_canvas = new QQuickItem();
    m_canvas->setObjectName(QStringLiteral("canvas"));
    m_canvas->setWidth(m_options.canvasWidth);
    m_canvas->setHeight(m_options.canvasHeight);
    m_viewport = QRectF(0, 0, m_options.canvasWidth, m_options.canvasHeight);
    m_background = makeLayer(m_canvas, QStringLiteral("backgroundLayer"), -10);
    m_sceneLayer = makeLayer(m_canvas, QStringLiteral("sceneLayer"), 0);
    m_persistent = makeLayer(m_canvas, QStringLiteral("persistentLayer"), 10);
}

Device::~Device()
{
    // Comes first so that the components' closing hooks still find the scheduler, store and engine
    // alive.
    shutdown();
    m_scheduler.clear();
    delete m_canvas;
    m_canvas = nullptr;
    if (m_ownsWindow && m_window) {
        delete m_window;
    }
    // Services may hold QML objects of this engine: they go first.
    while (!m_serviceOrder.empty()) {
        m_serviceOrder.pop_back();
    }
    m_services.clear();
    engineMap().remove(m_engine);
    // Deleted by hand: as a child it would go only in the QObject destructor, after the device's
    // own members.
    delete m_engine;
    m_engine = nullptr;
}

void Device::keepFromQml(QObject *object)
{
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
}

Device *Device::fromEngine(const QQmlEngine *engine)
{
    return engineMap().value(engine, nullptr);
}

// Tries the object's own engine, then its QObject parents, then its visual parents. The first
// engine found decides the answer, which is null if no device registered it.
Device *Device::of(const QObject *object)
{
    if (!object) {
        return nullptr;
    }
    if (QQmlEngine *e = qmlEngine(object)) {
        return fromEngine(e);
    }
    // Objects made in C++ under a QML object belong to its device.
    for (const QObject *p = object->parent(); p; p = p->parent()) {
        if (QQmlEngine *e = qmlEngine(p)) {
            return fromEngine(e);
        }
    }
    if (auto *item = qobject_cast<const QQuickItem *>(object)) {
        for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
            if (QQmlEngine *e = qmlEngine(p)) {
                return fromEngine(e);
            }
        }
    }
    return nullptr;
}

// The returned function holds the queue's address, so it must not be called once the device is
// gone. Its tasks run when step() drains the queue.
Poster Device::poster()
{
    FrameQueue *q = &m_queue;
    return [q](FrameQueue::Task t) { q->post(std::move(t)); };
}

void Device::step(double dt)
{
    // A hook or callback that calls step() or advance() during a frame gets no nested frame.
    if (m_inFrame) {
        return;
    }
    m_inFrame = true;
    dt = std::max(0.0, dt);
    ++m_frame;
    // With dt 0.02 and a time scale of 0.5, game time moves by 0.01 and unscaled time by 0.02.
    m_deltaTime = dt * m_timeScale;
    m_time += m_deltaTime;
    m_unscaledTime += dt;
    m_scheduler.frame = m_frame;
    m_scheduler.time = m_time;
    m_scheduler.unscaledTime = m_unscaledTime;

    m_queue.drain();

    if (!m_pendingStart.empty()) {
        // Moved out first, so a component that becomes active during another's start() goes into
        // the fresh list and starts next frame.
        auto pending = std::move(m_pendingStart);
        m_pendingStart.clear();
        for (auto &c : pending) {
            if (c) {
                // Cleared even if the start is skipped below, so that a component disabled in the
                // meantime is queued again when it is next activated.
                c->m_pendingStart = false;
                if (c->isActiveAndEnabled() && !c->isStarted()) {
                    c->runStart();
                }
            }
        }
    }

    // Fixed before the loop: a component added by an update() waits for the next frame, while
    // emptied slots keep the indexes steady.
    const std::size_t n = m_updating.size();
    for (std::size_t i = 0; i < n && i < m_updating.size(); ++i) {
        Component *c = m_updating[i];
        if (c && c->isStarted()) {
            c->runUpdate();
        }
    }
    if (m_updatingHoles) {
        std::erase(m_updating, nullptr);
        for (std::size_t i = 0; i < m_updating.size(); ++i) {
            // componentDeactivated() finds an entry by this index, so the components that moved up
            // need their new one.
            m_updating[i]->m_updateSlot = static_cast<int>(i);
        }
        m_updatingHoles = false;
    }

    m_scheduler.resumeFrameRoutines();
    m_scheduler.stepTweens(m_deltaTime);
    m_scheduler.stepTimers();
    m_scheduler.resumeEndOfFrameRoutines();

    // Runs after every hook and callback phase of the frame, so objects queued by those phases go
    // in this same frame.
    processDestroyQueue();

    // Measured in unscaled time, so changed settings are still saved, at most about once a second,
    // while the time scale is 0.
    if (m_store->dirty() && m_unscaledTime - m_lastSave >= 1.0) {
        m_store->save();
        m_lastSave = m_unscaledTime;
    }
    // Cleared before the signal, so a slot of frameEnded may run another frame.
    m_inFrame = false;
    emit frameEnded();
}

// With seconds 0.25 and dt 0.1 the quotient is 2.5: two frames run and the last 0.05 seconds are
// dropped. The small tolerance keeps a quotient that rounding left just below a whole number from
// losing a frame.
void Device::advance(double seconds, double dt)
{
    if (dt <= 0.0) {
        dt = 1.0 / 60.0;
    }
    // Whole frames only; a remainder below a thousandth of a frame is noise.
    const auto frames = static_cast<long long>(seconds / dt + 1e-3);
    for (long long i = 0; i < frames; ++i) {
        step(dt);
    }
}

// Also called when an active component turns its updates on, so the pending flag and the slot
// index guard against double entries.
void Device::componentActivated(Component *c)
{
    if (!c->isStarted() && !c->m_pendingStart) {
        c->m_pendingStart = true;
        m_pendingStart.emplace_back(c);
    }
    if (c->wantsUpdate() && c->m_updateSlot < 0) {
        c->m_updateSlot = static_cast<int>(m_updating.size());
        m_updating.push_back(c);
    }
}

// Leaves a pending start in its list; step() checks again whether the component is active before
// starting it.
void Device::componentDeactivated(Component *c)
{
    if (c->m_updateSlot >= 0) {
        const auto slot = static_cast<std::size_t>(c->m_updateSlot);
        if (slot < m_updating.size() && m_updating[slot] == c) {
            // step() may be walking the list by index, so the slot is emptied and closed up later.
            if (m_inFrame) {
                m_updating[slot] = nullptr;
                m_updatingHoles = true;
            } else {
                m_updating[slot] = m_updating.back();
                m_updating[slot]->m_updateSlot = static_cast<int>(slot);
                m_updating.pop_back();
            }
        }
        c->m_updateSlot = -1;
    }
}

// Reached from the Component destructor too, so it must use only the base class's fields and no
// virtual hook.
void Device::componentGone(Component *c)
{
    componentDeactivated(c);
    m_scheduler.stopOwner(c);
}

// Counts only the components in the update list; an active one that did not ask for updates is
// left out.
std::size_t Device::activeComponentCount() const
{
    return static_cast<std::size_t>(
        std::count_if(m_updating.begin(), m_updating.end(), [](Component *c) { return c != nullptr; }));
}

QObject *Device::create(const QUrl &url, QQuickItem *parent, const QVariantMap &properties)
{
    QQmlComponent component(m_engine, url);
    return create(&component, parent, properties);
}

QObject *Device::createFromText(const QByteArray &qml, QQuickItem *parent, const QVariantMap &properties)
{
    QQmlComponent component(m_engine);
    component.setData(qml, QUrl(QStringLiteral("inline.qml")));
    return create(&component, parent, properties);
}

// Creation is split in two so that the parent and the initial properties are in place before
// componentComplete() runs. A component's awake() therefore already sees its item in the canvas
// hierarchy.
QObject *Device::create(QQmlComponent *component, QQuickItem *parent, const QVariantMap &properties)
{
    if (!component) {
        return nullptr;
    }
    if (component->isLoading()) {
        m_log.error(QStringLiteral("QML component still loading: %1").arg(component->url().toString()));
        return nullptr;
    }
    if (component->isError()) {
        m_log.error(QStringLiteral("QML component failed: %1").arg(component->errorString().trimmed()));
        return nullptr;
    }
    // A component declared in QML keeps the context it was declared in, so its bindings can still
    // reach the names there.
    QQmlContext *context = component->creationContext() ? component->creationContext() : m_engine->rootContext();
    QObject *object = component->beginCreate(context);
    if (!object) {
        m_log.error(QStringLiteral("QML object could not be created: %1").arg(component->errorString().trimmed()));
        return nullptr;
    }
    QQuickItem *target = parent ? parent : m_canvas;
    // The QObject parent decides the lifetime and the visual parent below decides where an item is
    // drawn; both are needed.
    object->setParent(target);
    if (auto *item = qobject_cast<QQuickItem *>(object)) {
        item->setParentItem(target);
    }
    if (!properties.isEmpty()) {
        component->setInitialProperties(object, properties);
    }
    component->completeCreate();
    // Keeps the QML garbage collector from deleting the object; its parent or destroyObject() does
    // that.
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    return object;
}

// Follows QObject children, not visual ones, which matches what a delete of the object would take
// along.
void Device::teardownTree(QObject *object)
{
    // Depth first, so children go before their parents.
    for (QObject *child : object->children()) {
        teardownTree(child);
    }
    if (auto *c = qobject_cast<Component *>(object)) {
        c->teardown();
    }
}

void Device::destroyObject(QObject *object)
{
    if (!object) {
        return;
    }
    if (auto *item = qobject_cast<QQuickItem *>(object)) {
        // Gone from view at once, deleted at the end of the frame.
        item->setVisible(false);
    }
    m_destroyQueue.emplace_back(object);
}

void Device::destroyNow(QObject *object)
{
    if (!object) {
        return;
    }
    // The hooks have to run before the delete, while the derived parts of every component below
    // still exist.
    teardownTree(object);
    delete object;
}

void Device::processDestroyQueue()
{
    // A teardown hook may queue further objects; the loop goes on until none are left.
    while (!m_destroyQueue.empty()) {
        auto queue = std::move(m_destroyQueue);
        m_destroyQueue.clear();
        for (auto &o : queue) {
            // An entry may be gone already, for example when its parent stood earlier in the
            // queue.
            if (o) {
                destroyNow(o.data());
            }
        }
    }
}

void Device::findAll(QObject *root, const QString &name, QList<QObject *> &out, bool firstOnly)
{
    if (!root) {
        return;
    }
    if (root->objectName() == name) {
        out.append(root);
        if (firstOnly) {
            return;
        }
    }
    for (QObject *child : root->children()) {
        findAll(child, name, out, firstOnly);
        if (firstOnly && !out.isEmpty()) {
            return;
        }
    }
    if (auto *item = qobject_cast<QQuickItem *>(root)) {
        for (QQuickItem *child : item->childItems()) {
            // Such a child was already visited in the loop over QObject children.
            if (child->parent() != root) {
                findAll(child, name, out, firstOnly);
                if (firstOnly && !out.isEmpty()) {
                    return;
                }
            }
        }
    }
}

QObject *Device::findObject(const QString &objectName) const
{
    QList<QObject *> out;
    findAll(m_canvas, objectName, out, true);
    return out.isEmpty() ? nullptr : out.first();
}

QList<QObject *> Device::findAllObjects(const QString &objectName) const
{
    QList<QObject *> out;
    findAll(m_canvas, objectName, out, false);
    QList<QObject *> unique;
    // An item whose QObject parent and visual parent are different objects in the tree can be
    // reached by both ways.
    for (QObject *o : out) {
        if (!unique.contains(o)) {
            unique.append(o);
        }
    }
    return unique;
}

// Made on first use, at half the canvas size and without driving frames, so the caller goes on
// stepping the device.
QQuickWindow *Device::window()
{
    if (!m_window) {
        auto *w = new QQuickWindow();
        w->setColor(Qt::black);
        w->resize(m_options.canvasWidth / 2, m_options.canvasHeight / 2);
        m_ownsWindow = true;
        attachWindow(w, false);
    }
    return m_window;
}

void Device::attachWindow(QQuickWindow *window, bool driveFrames)
{
    m_window = window;
    m_canvas->setParentItem(window->contentItem());
    connect(window, &QQuickWindow::widthChanged, this, &Device::fitCanvas);
    connect(window, &QQuickWindow::heightChanged, this, &Device::fitCanvas);
    fitCanvas();
    if (driveFrames) {
        auto *clock = new QElapsedTimer();
        clock->start();
        connect(window, &QQuickWindow::afterAnimating, this, [this, clock, window]() {
            const qint64 now = clock->nsecsElapsed();
            // A negative stamp means there is no earlier frame to measure from.
            double dt = m_lastWindowFrameNs < 0 ? 1.0 / 60.0 : static_cast<double>(now - m_lastWindowFrameNs) / 1e9;
            m_lastWindowFrameNs = now;
            // A long stall (a drag of the window, a debugger) counts as one
            // ordinary frame instead of a jump in game time.
            if (dt > 0.1) {
                dt = 1.0 / 60.0;
            }
            step(dt);
            // The signal comes only with a rendered frame, so each frame has to ask for the next
            // or the game would stop.
            window->update();
        });
        connect(this, &QObject::destroyed, [clock]() { delete clock; });
        window->update();
    }
}

// Scales the canvas to the window and lets it grow in height but not in width. A 1080 by 1920
// canvas in a 540 by 1200 window gets scale 0.5 and height 2400, so 480 extra. In a 1920 by 960
// window the scale is also 0.5, but the height stays 1920 and the canvas is centred at x 690.
void Device::fitCanvas()
{
    if (!m_window) {
        return;
    }
    const qreal w = m_window->width();
    const qreal h = m_window->height();
    if (w <= 0 || h <= 0) {
        return;
    }
    const qreal cw = m_options.canvasWidth;
    const qreal ch = m_options.canvasHeight;
    // Compares the two height-to-width ratios by cross multiplication, without dividing.
    const bool taller = h * cw > w * ch;
    const qreal scale = taller ? w / cw : h / ch;
    const qreal height = taller ? h / scale : ch;
    m_canvas->setTransformOrigin(QQuickItem::TopLeft);
    m_canvas->setScale(scale);
    m_canvas->setHeight(height);
    m_canvas->setX((w - cw * scale) / 2.0);
    m_canvas->setY((h - height * scale) / 2.0);
    // The window's area in canvas units; its left edge is negative when the canvas is centred in a
    // wider window.
    m_viewport = QRectF(-m_canvas->x() / scale, -m_canvas->y() / scale, w / scale, h / scale);

    // The insets grow with the extra height, so a phone barely taller than
    // the design shape keeps nearly all of it.
    const qreal extra = height - ch;
    m_extraHeight = extra;
    // With 480 extra, the top inset is at most 240 and the bottom one at most 120, each held to
    // its own maximum.
    m_safeTop = std::min(maxSafeTop, extra / 2);
    m_safeBottom = std::min(maxSafeBottom, extra / 4);

    m_background->setPosition(m_viewport.topLeft());
    m_background->setSize(m_viewport.size());
    for (QQuickItem *layer : {m_sceneLayer, m_persistent}) {
        layer->setPosition(QPointF(0, m_safeTop));
        layer->setSize(QSizeF(cw, height - m_safeTop - m_safeBottom));
        // Beside a centred canvas the window shows only the background:
        // what a scene parks or flies past its sides stays hidden.
        layer->setClip(m_viewport.width() > cw + 0.5);
    }
    // A scene fills its layer.
    for (QQuickItem *scene : m_sceneLayer->childItems()) {
        scene->setSize(m_sceneLayer->size());
    }
    m_platform.setScreenSize(QSize(static_cast<int>(w), static_cast<int>(h)));
    emit canvasResized();
}

bool Device::capture(const QString &pngPath)
{
    // Makes a window if the device has none yet.
    QQuickWindow *w = window();
    const QImage image = w->grabWindow();
    if (image.isNull()) {
        m_log.error(QStringLiteral("Screen capture failed"));
        return false;
    }
    if (!image.save(pngPath, "PNG")) {
        m_log.error(QStringLiteral("Screen capture could not be written to %1").arg(pngPath));
        return false;
    }
    return true;
}

void Device::shutdown()
{
    if (m_shutDown) {
        return;
    }
    // Set first, so the destructor's call does nothing after an explicit shutdown.
    m_shutDown = true;
    processDestroyQueue();
    if (m_canvas) {
        teardownTree(m_canvas);
    }
    // Comes last so that settings changed by the teardown hooks are included.
    m_store->save();
}

} // namespace engine
