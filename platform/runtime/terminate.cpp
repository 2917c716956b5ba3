// What the program says when an exception escapes (the only ones it can
// meet are running out of memory and a thread that cannot be started):
// the exception's own message on standard error, then abort. The C++
// runtime's built-in handler says as much but also names the exception's
// type, which links in its demangler: 40 kB of the program's 180 kB of
// code, mapped at every start. Where the runtime is linked in statically,
// as for lorry, this definition of the handler's name keeps the runtime's
// own out of the program; where it is shared, either does the job.
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
    const std::exception_ptr escaped = std::current_exception();
    if (!escaped) {
        std::fputs("terminate called without an active exception\n", stderr);
        std::abort();
    }
    try {
        std::rethrow_exception(escaped);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "terminate called after throwing an exception: %s\n", error.what());
    } catch (...) {
        std::fputs("terminate called after throwing an exception\n", stderr);
    }
    std::abort();
}

}  // namespace __gnu_cxx
