// What only the network server has: HTTP endpoints, heartbeats.
#include "ClientHarness.h"

namespace roomtest {
namespace {
} // namespace
} // namespace roomtest
