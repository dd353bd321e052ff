// Linked into every executable of an AddressSanitizer build.
//
// LeakSanitizer's exit scan walks each thread's dynamic thread-local storage.
// The runtime of this compiler guesses the layout of a block handed out by
// glibc's __tls_get_addr from its address (a header that glibc dropped in
// 2.25); when a block happens to land on the offset it looks for, the scan
// reads a made-up range and the tracer dies with "Tracer caught signal 11"
// after every test has passed. Mesa's drivers, loaded with dlopen by every
// program that draws, make such blocks. Without intercepting __tls_get_addr
// the scan leaves that storage to the heap walk; AddressSanitizer's own
// checks are unchanged. ASAN_OPTIONS still overrides this.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
