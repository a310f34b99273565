// Linked into every test executable: the environment the tests expect, set
// before main() unless the caller set it already, so a test binary behaves
// the same under ctest and when started by hand.
#include <cstdlib>

namespace {
struct TestEnvironment {
    TestEnvironment()
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("QT_QUICK_BACKEND", "software", 0);
        setenv("GAME_BUILD_DIR", GAME_BUILD_DIR, 0);
        setenv("GAME_SOURCE_DIR", GAME_SOURCE_DIR, 0);
    }
};
const TestEnvironment environment;
} // namespace
