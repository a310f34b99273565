// Defaults for the sanitized test builds (game_add_sanitized_test). Leak
// checks are off: Qt objects whose deferred deletion never ran before the
// process ends would be reported as leaks. Undefined behaviour stops the test.

extern "C" const char *__asan_default_options()
{
    return "detect_leaks=0";
}

extern "C" const char *__ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}
