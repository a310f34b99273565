// Linked into every test executable: the environment the tests expect, set
// before main() unless the caller set it already, so a test binary behaves
// the same under ctest and when started by hand.
//
// It also ends the test process as soon as the tests are over, without
// running static destructors. Qt 6.4's process-wide sound sample cache can
// deadlock in its destructor when a sample is still being decoded at exit
// (the destructor waits for its loader thread, which waits for the cache's
// lock); the game's own sounds no longer go through it (Managers/SoundClip.h),
// but a test may still use Qt Multimedia's players directly, and a hang at
// exit would last until ctest's timeout.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

class EndWithoutStaticDestructors : public ::testing::EmptyTestEventListener {
    void OnTestProgramEnd(const ::testing::UnitTest &unit) override
    {
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(unit.Passed() ? 0 : 1);
    }
};

struct TestEnvironment {
    TestEnvironment()
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("QT_QUICK_BACKEND", "software", 0);
        setenv("GAME_BUILD_DIR", GAME_BUILD_DIR, 0);
        setenv("GAME_SOURCE_DIR", GAME_SOURCE_DIR, 0);
        // Appended last, so every other listener (the result printer, the
        // XML output) has written its part first.
        ::testing::UnitTest::GetInstance()->listeners().Append(new EndWithoutStaticDestructors);
    }
};
const TestEnvironment environment;

} // namespace
