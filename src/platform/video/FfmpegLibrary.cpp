/*
 * Opens the four FFmpeg libraries on the first call, looks up every listed function and publishes
 * the filled table once it is complete. Later calls return that table without taking the lock.
 */
#include "platform/video/FfmpegLibrary.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>

namespace platform {

namespace {

// The major version macro is expanded before it becomes text: a major of 59 gives
// "libavutil.so.59".
#define VELLOR_STRING(x) #x
#define VELLOR_SONAME(name, major) "lib" name ".so." VELLOR_STRING(major)

struct Handles {
    void* avutil = nullptr;
    void* avcodec = nullptr;
    void* avformat = nullptr;
    void* swscale = nullptr;
};

std::mutex loading;
FfmpegLibrary library;
// Set after `library` is filled. The release store pairs with the acquire load, so a thread that
// sees true also sees the whole table.
std::atomic<bool> loaded{false};

void* Open(const char* soname) {
    // RTLD_LOCAL: FFmpeg's names stay out of the way of every other library's.
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        throw std::runtime_error(std::string("video decoding is not available: cannot load ") + soname +
                                 (why ? std::string(" (") + why + ")" : std::string()));
    }
    return handle;
}

}  // namespace

const FfmpegLibrary& Ffmpeg() {
    if (loaded.load(std::memory_order_acquire)) return library;
    std::lock_guard<std::mutex> lock(loading);
    // Another thread may have finished loading while this one waited for the lock.
    if (loaded.load(std::memory_order_relaxed)) return library;
    // Held for the rest of the process once loaded: decoders and their frames keep pointers
    // into them. A failed attempt lets go of what it opened.
    Handles h;
    try {
        h.avutil = Open(VELLOR_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR));
        h.avcodec = Open(VELLOR_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR));
        h.avformat = Open(VELLOR_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR));
        h.swscale = Open(VELLOR_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR));
        FfmpegLibrary found;
// Fills a local table, so a missing function throws before the shared one is touched.
#define VELLOR_FFMPEG_LOAD(lib, name)                                                                  \
    found.name = reinterpret_cast<decltype(&::name)>(dlsym(h.lib, #name));                             \
    if (!found.name) throw std::runtime_error("video decoding is not available: lib" #lib " has no " #name);
        VELLOR_FFMPEG_FUNCTIONS(VELLOR_FFMPEG_LOAD)
#undef VELLOR_FFMPEG_LOAD
        library = found;
    } catch (...) {
        // Closes in reverse order of opening and skips the libraries that were never reached.
        for (void* handle : {h.swscale, h.avformat, h.avcodec, h.avutil})
            if (handle) dlclose(handle);
        throw;
    }
    loaded.store(true, std::memory_order_release);
    return library;
}

bool FfmpegLoaded() { return loaded.load(std::memory_order_acquire); }

}  // namespace platform
