// A window system's client library opened at run time, for the backends'
// tables of its functions (x11/xcb_library.h, wayland/wayland_library.h).
#pragma once

#include <dlfcn.h>

namespace graph {

class ClientLibrary {
public:
    // By soname, as the dynamic linker would have found it. Never closed:
    // the window thread calls into it until the process ends.
    explicit ClientLibrary(const char* soname) : handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {}

    // Points function at the library's function of that name.
    template <typename Function>
    void Take(const char* name, Function*& function) {
        function = handle_ ? reinterpret_cast<Function*>(dlsym(handle_, name)) : nullptr;
        complete_ = complete_ && function;
    }

    // The library is there and had every function taken.
    bool complete() const { return handle_ && complete_; }

private:
    void* handle_;
    bool complete_ = true;
};

}  // namespace graph
