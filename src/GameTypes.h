#pragma once

// Registers the game's QML types (module "Game") once per process. Every
// device of the process then imports the same types; their state lives per
// device.
void registerGameTypes();
