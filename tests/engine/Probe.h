/*
 * A component for tests that writes its lifecycle calls as "tag:event" into one list shared by the
 * process, together with a fixture that readies the application, makes the type known to QML and
 * empties the list before a test.
 */
#pragma once

#include "engine/core/Component.h"

#include <QQmlEngine>
#include <QStringList>

#include <gtest/gtest.h>

#include "TestDevice.h"

// A component that records its lifecycle calls into a shared journal.
class Probe : public engine::Component {
    Q_OBJECT
    Q_PROPERTY(QString tag MEMBER tag)
    Q_PROPERTY(bool updates READ updates WRITE setUpdates)

public:
    using engine::Component::Component;

    static QStringList &journal()
    {
        static QStringList j;
        return j;
    }
    // Once per process; every fixture calls it.
    static void registerType()
    {
        static const int id = qmlRegisterType<Probe>("EngineTest", 1, 0, "Probe");
        (void)id;
    }

    QString tag;
    int updateCount = 0;
    std::function<void()> onUpdate;

    bool updates() const { return wantsUpdate(); }
    void setUpdates(bool u) { setWantsUpdate(u); }

protected:
    // The tests expect the tag even in this first entry, so QML must have assigned it before awake
    // runs.
    void awake() override { journal() << tag + ":awake"; }
    void onEnable() override { journal() << tag + ":enable"; }
    void start() override { journal() << tag + ":start"; }
    void update() override
    {
        // Only the first update is journalled, which keeps the expected lists independent of the
        // number of frames.
        if (updateCount++ == 0) {
            journal() << tag + ":update";
        }
        // Runs after the count has gone up, so the hook sees the current update included.
        if (onUpdate) {
            onUpdate();
        }
    }
    void onDisable() override { journal() << tag + ":disable"; }
    void onDestroy() override { journal() << tag + ":destroy"; }
};

// Base of the engine tests that place probes in QML.
class ProbeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::TestApp::ensure();
        Probe::registerType();
        Probe::journal().clear();
    }
};
