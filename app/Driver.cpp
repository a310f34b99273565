/*
 * Turns text commands into actions on the running scene and prints one JSON line for each. A
 * reader thread does nothing but read standard input and post each line to the thread this object
 * lives in, so the queue, the wait state and the scene are touched from that thread alone. There
 * onLine() queues a line and next() works through the queue in order until it is empty or a wait
 * begins. tick() steps the frames, ends a wait that is met or out of time, and then lets next()
 * carry on.
 */
#include "Driver.h"

#include "Managers/SceneHost.h"
#include "engine/core/Device.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QQuickWindow>

#include <cstdio>
#include <iostream>
#include <string>

namespace {
QString json(const QString &s)
{
    // Borrows the JSON writer's escaping by printing a one-element array and cutting off its
    // brackets: a"b becomes ["a\"b"], then "a\"b" with its quotes kept.
    return QString::fromUtf8(QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}
} // namespace

Driver::Driver(engine::Device &device, QQuickWindow &window) : m_device(device), m_window(window)
{
    // Each timeout advances the game by a fixed 1/60 s however long it really took, so game time
    // follows the number of ticks and not the wall clock.
    m_frames.setInterval(16);
    connect(&m_frames, &QTimer::timeout, this, &Driver::tick);
}

Driver::~Driver()
{
    if (m_reader.joinable()) {
        m_reader.detach(); // blocked in a read of standard input
    }
}

void Driver::start()
{
    m_frames.start();
    m_reader = std::thread([this] {
        std::string line;
        while (std::getline(std::cin, line)) {
            QMetaObject::invokeMethod(
                this, [this, l = QString::fromStdString(line)] { onLine(l); }, Qt::QueuedConnection);
        }
        // End of input acts like a typed quit. It takes its place behind the lines already posted,
        // so those commands, and a wait among them, finish first.
        QMetaObject::invokeMethod(
            this, [this] { onLine(QStringLiteral("quit")); }, Qt::QueuedConnection);
    });
    // Printed before the answer to any command, even if lines are already arriving, because queued
    // calls run only once control is back in the event loop.
    answer(true, QStringLiteral("\"ready\":true"));
}

void Driver::answer(bool ok, const QString &fields)
{
    // The fields are ready-made JSON members without a leading comma; with none the line is
    // {"ok":true}. Filling all three places in one arg() call keeps a %1 inside the fields from
    // being taken for a placeholder.
    const QString line = QStringLiteral("{\"ok\":%1%2%3}\n")
                             .arg(ok ? QStringLiteral("true") : QStringLiteral("false"),
                                  fields.isEmpty() ? QString() : QStringLiteral(","), fields);
    std::fputs(line.toUtf8().constData(), stdout);
    // Standard output is usually block-buffered on a pipe, so without the flush a caller waiting
    // for this answer could wait forever.
    std::fflush(stdout);
}

void Driver::onLine(const QString &line)
{
    // Blank lines are dropped without an answer. During a wait the line just stays queued, since
    // next() does nothing while m_busy is set.
    if (!line.trimmed().isEmpty()) {
        m_queue.append(line.trimmed());
    }
    next();
}

void Driver::tick()
{
    m_device.step(1.0 / 60.0);
    if (m_waitFor) {
        // Tested after the step and before the clock, so a condition that comes true in the very
        // frame the limit runs out still counts as met.
        const bool met = m_waitFor();
        if (met || m_device.unscaledTime() >= m_waitUntil) {
            m_waitFor = nullptr;
            // Must be cleared before next(), whose loop would otherwise not run and leave the
            // queued commands waiting.
            m_busy = false;
            answer(met, met ? QString() : QStringLiteral("\"error\":\"timeout\""));
            next();
        }
    }
}

QQuickItem *Driver::findVisible(const QString &name) const
{
    // Several objects may share a name, for example a hidden copy and the one on show; the first
    // that passes wins. isVisible() includes the parents' visibility but not opacity, so a fully
    // transparent item still passes.
    for (QObject *o : m_device.findAllObjects(name)) {
        auto *item = qobject_cast<QQuickItem *>(o);
        if (item && item->isVisible() && item->window()) {
            return item;
        }
    }
    return nullptr;
}

QString Driver::textOf(QQuickItem *item) const
{
    const QVariant t = item->property("text");
    return t.isValid() ? t.toString() : QString();
}

void Driver::collect(QQuickItem *item, QStringList &out) const
{
    if (!item->isVisible()) {
        return;
    }
    // A named item reports the texts of its whole subtree, and the recursion below then reports
    // named descendants again. A panel "menu" around a button "play" labelled Go gives two
    // entries, both with the text Go. Taking from the end of the stack visits the last child
    // first, which sets the order of the texts.
    if (!item->objectName().isEmpty()) {
        QStringList texts;
        QList<QQuickItem *> stack{item};
        while (!stack.isEmpty()) {
            QQuickItem *i = stack.takeLast();
            const QString t = textOf(i);
            if (!t.isEmpty() && i->isVisible()) {
                texts << json(t);
            }
            stack += i->childItems();
        }
        out << QStringLiteral("{\"name\":%1,\"texts\":[%2]}")
                   .arg(json(item->objectName()), texts.join(QLatin1Char(',')));
    }
    for (QQuickItem *child : item->childItems()) {
        collect(child, out);
    }
}

bool Driver::anyTextContains(QQuickItem *item, const QString &text) const
{
    if (!item->isVisible()) {
        return false;
    }
    // A case-sensitive substring match. An empty search text matches the first visible item, so
    // such a wait ends on the next tick.
    if (textOf(item).contains(text)) {
        return true;
    }
    for (QQuickItem *child : item->childItems()) {
        if (anyTextContains(child, text)) {
            return true;
        }
    }
    return false;
}

bool Driver::tap(QQuickItem *item)
{
    // The game's buttons say they were clicked with a clicked() signal: a tap
    // on one is that signal. Anything else gets a press and a release at its
    // centre.
    if (item->metaObject()->indexOfSignal("clicked()") >= 0) {
        return QMetaObject::invokeMethod(item, "clicked");
    }
    // The events go to the window, which does its own hit testing, so an item lying over this
    // point can take the tap instead. The true returned here means sent, not handled.
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    const QPointF global = m_window.mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&m_window, &press);
    QCoreApplication::sendEvent(&m_window, &release);
    return true;
}

void Driver::typeInto(QQuickItem *item, const QString &text)
{
    // The window passes key events to the item with active focus, so this has to come first. Text
    // already in the field is not cleared.
    item->forceActiveFocus();
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(&m_window, &press);
        QCoreApplication::sendEvent(&m_window, &release);
    }
}

void Driver::next()
{
    // Each command is answered before the next is taken, which lets a caller match answers to
    // commands by order. In "type field hello world" the command is type and the rest splits again
    // into the name field and the text hello world.
    while (!m_busy && !m_queue.isEmpty()) {
        const QString line = m_queue.takeFirst();
        const QString cmd = line.section(QLatin1Char(' '), 0, 0);
        const QString arg = line.section(QLatin1Char(' '), 1);
        if (cmd == QLatin1String("tap")) {
            QQuickItem *item = findVisible(arg);
            if (!item) {
                answer(false, QStringLiteral("\"error\":%1").arg(json("no visible " + arg)));
            } else if (!item->isEnabled()) {
                // Emitting clicked() from outside would reach a disabled button's handlers too, so
                // tap() relies on this check.
                answer(false, QStringLiteral("\"error\":%1").arg(json(arg + " is disabled")));
            } else {
                answer(tap(item), {});
            }
        } else if (cmd == QLatin1String("call")) {
            // call NAME METHOD: a parameterless invokable of a named component
            // (the press action of a button drawn by a component).
            const QString name = arg.section(QLatin1Char(' '), 0, 0);
            const QByteArray method = arg.section(QLatin1Char(' '), 1, 1).toLatin1();
            QObject *target = m_device.findObject(name);
            // Unlike tap, this does not check visibility or whether the target is enabled. It
            // fails on an unknown name, a missing method name or a method that cannot be invoked
            // without arguments.
            const bool ok = target && !method.isEmpty() && QMetaObject::invokeMethod(target, method.constData());
            answer(ok, ok ? QString() : QStringLiteral("\"error\":%1").arg(json("cannot call " + arg)));
        } else if (cmd == QLatin1String("type")) {
            const QString name = arg.section(QLatin1Char(' '), 0, 0);
            QQuickItem *item = findVisible(name);
            if (item) {
                typeInto(item, arg.section(QLatin1Char(' '), 1));
                answer(true, {});
            } else {
                answer(false, QStringLiteral("\"error\":%1").arg(json("no visible " + name)));
            }
        } else if (cmd == QLatin1String("back")) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(&m_window, &press);
            QCoreApplication::sendEvent(&m_window, &release);
            answer(true, {});
        } else if (cmd == QLatin1String("scene")) {
            answer(true, QStringLiteral("\"scene\":%1").arg(m_device.service<SceneHost>().currentSceneIndex()));
        } else if (cmd == QLatin1String("wait")) {
            // wait scene N [seconds] | wait text TEXT... | wait name NAME
            const QString what = arg.section(QLatin1Char(' '), 0, 0);
            const QString value = arg.section(QLatin1Char(' '), 1);
            // Only the scene form can change this limit: "wait scene 3 2.5" gives scene 3 and 2.5
            // seconds, while the other forms use everything after the keyword as their value.
            double limit = 10.0;
            if (what == QLatin1String("scene")) {
                const int scene = value.section(QLatin1Char(' '), 0, 0).toInt();
                limit = value.section(QLatin1Char(' '), 1).isEmpty() ? limit
                                                                     : value.section(QLatin1Char(' '), 1).toDouble();
                m_waitFor = [this, scene] { return m_device.service<SceneHost>().currentSceneIndex() == scene; };
            } else if (what == QLatin1String("name")) {
                // The conditions look the item up again on every tick instead of keeping a
                // pointer, since items may come and go between frames. The value is captured by
                // copy because it is a local of this pass.
                m_waitFor = [this, value] { return findVisible(value) != nullptr; };
            } else if (what == QLatin1String("enabled")) {
                m_waitFor = [this, value] {
                    QQuickItem *i = findVisible(value);
                    return i && i->isEnabled();
                };
            } else {
                m_waitFor = [this, value] { return anyTextContains(m_device.canvas(), value); };
            }
            m_waitUntil = m_device.unscaledTime() + limit;
            // Ends the loop with no answer yet; tick() sends it and resumes the queue.
            m_busy = true;
        } else if (cmd == QLatin1String("frames")) {
            // A missing, zero or unreadable count still steps one frame. The steps run at once,
            // without waiting for the timer.
            const int n = std::max(1, arg.toInt());
            for (int i = 0; i < n; ++i) {
                m_device.step(1.0 / 60.0);
            }
            answer(true, {});
        } else if (cmd == QLatin1String("shot")) {
            answer(m_device.capture(arg), QStringLiteral("\"file\":%1").arg(json(arg)));
        } else if (cmd == QLatin1String("list")) {
            QStringList out;
            collect(m_device.canvas(), out);
            answer(true, QStringLiteral("\"objects\":[%1]").arg(out.join(',')));
        } else if (cmd == QLatin1String("quit")) {
            // Answered before quitting, as quit() only asks the event loop to end. The return
            // leaves the rest of the queue unrun.
            answer(true, {});
            m_frames.stop();
            QCoreApplication::quit();
            return;
        } else {
            answer(false, QStringLiteral("\"error\":%1").arg(json("unknown command " + cmd)));
        }
    }
}
