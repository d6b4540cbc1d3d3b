// Linked into every program of a sanitizer build, so that the tests, the
// station and the helpers they start all stop at the first report and know
// which third-party allocations are meant to live as long as the process.
// Options given in the environment still override these.

extern "C" {

const char* __asan_default_options() { return "halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1"; }

const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

const char* __lsan_default_options() { return "suppressions=" STB_LSAN_SUPPRESSIONS ":print_suppressions=0"; }

}
