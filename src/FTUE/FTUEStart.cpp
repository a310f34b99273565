/*
 * Decides once, after a delay, whether a tutorial runs: the session must match the configured type
 * and the key must not be in the device's store. It may then wait for a condition before storing
 * the key and starting the first step.
 */
#include "FTUE/FTUEStart.h"

#include "FTUE/FTUEStep.h"

#include "engine/core/Device.h"

bool FTUEStart::Applies(FTUEType type, bool singlePlayer, bool master)
{
    // The master flag matters only outside single player: MultiplayerMaster with both flags true
    // gives false.
    switch (type) {
    case Simple:
        return true;
    case SinglePlayer:
        return singlePlayer;
    case Multiplayer:
        return !singlePlayer;
    case MultiplayerMaster:
        return !singlePlayer && master;
    case MultiplayerGuest:
        return !singlePlayer && !master;
    }
    return false;
}

void FTUEStart::start()
{
    startRoutine(Begin());
}

engine::Routine FTUEStart::Begin()
{
    co_await engine::WaitSeconds{startDelay};
    // The session's options (GameOptionsData, or any object with a
    // `singlePlayer` flag), read through a checked handle.
    engine::ItemProperty<bool> singlePlayer;
    if (gameOptions) {
        singlePlayer.bind(gameOptions, "singlePlayer", log(), QStringLiteral("FTUEStart"), false);
    }
    const bool single = singlePlayer.get();
    // An installed callback takes precedence over the masterClient property, and is asked only
    // after the delay.
    const bool master = isMasterClient ? isMasterClient() : masterClient;
    if (!Applies(ftueType, single, master)) {
        co_return;
    }
    auto &store = device()->store();
    if (ftueKey.isEmpty() || store.hasKey(ftueKey)) {
        co_return;
    }
    // The key is checked again after the wait, since it may have been stored meanwhile.
    if (!startWhen) {
        co_await engine::WaitUntil{[this]() { return startWhen; }};
        if (store.hasKey(ftueKey)) {
            co_return;
        }
    }
    // Marked before anything shows: leaving mid-way never brings it back.
    store.setString(ftueKey, QString::fromLatin1(kViewed));
    if (fisrtStep) {
        fisrtStep->StartStep();
    }
}

void FTUEStart::DeleteKey()
{
    if (!ftueKey.isEmpty()) {
        device()->store().deleteKey(ftueKey);
    }
}

void FTUEStart::DeleteAllKeys()
{
    device()->store().deleteAll();
}
