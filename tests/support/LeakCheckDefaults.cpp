// Linked into every test under AddressSanitizer. GCC 12's sanitizer runtime takes a dynamic TLS
// block that happens to start 16 bytes past a page boundary for a pre-2.25 glibc block with a
// header, reads a bogus address and length from before it, and the leak check's stop-the-world
// tracer then crashes at exit ("Tracer caught signal 11") after every test has passed. Without
// the __tls_get_addr interception that guess is never made. ASAN_OPTIONS from the environment
// is read after this and may still set it.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
