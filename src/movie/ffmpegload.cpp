#include "movie/ffmpegload.h"

extern "C" {
#include <libavutil/log.h>
}

#ifdef LV_LAZY_FFMPEG

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/version.h>
#include <libswresample/version.h>
#include <libswscale/version.h>
}

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

extern "C" {
// The generated entry points' slots, and what they call on a first use.
extern void* lv_ff_slots[];
__attribute__((visibility("hidden"))) void* lv_ff_resolve(unsigned index);
}

namespace lv::ffmpeg {

namespace {

struct Entry {
    const char* name;
    unsigned char library;
};
// In the generated order: the library indexes below.
constexpr Entry kEntries[] = {
#include "ffmpegstubnames.inc"
};

enum Library { kAvutil, kSwresample, kSwscale, kAvcodec, kAvformat, kLibraries };

#define LV_SONAME(lib, major) "lib" lib ".so." AV_STRINGIFY(major)
constexpr const char* kNames[kLibraries] = {"avutil", "swresample", "swscale", "avcodec", "avformat"};
constexpr const char* kSonames[kLibraries] = {
    LV_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
    LV_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
    LV_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),
    LV_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
    LV_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR),
};
#undef LV_SONAME

std::once_flag g_once[kLibraries];
std::atomic<void*> g_handles[kLibraries];
std::atomic<LogCallback> g_logCallback{nullptr};

[[noreturn]] void fail(const char* what, const char* detail)
{
    // No caller can go on without the function it called.
    std::fprintf(stderr, "lumivark: FFmpeg's %s could not be loaded: %s\n", what, detail ? detail : "");
    std::_Exit(127);
}

void open(int library)
{
    void* handle = dlopen(kSonames[library], RTLD_LAZY | RTLD_LOCAL);
    if (!handle)
        fail(kSonames[library], dlerror());
    if (library == kAvutil) {
        // The log callback before anything can log; called directly, since the
        // entry point would wait for this very loading.
        if (LogCallback callback = g_logCallback.load()) {
            auto set = reinterpret_cast<void (*)(LogCallback)>(dlsym(handle, "av_log_set_callback"));
            if (set)
                set(callback);
        }
    }
    g_handles[library].store(handle);
}

void* handle(int library)
{
    // libavutil first, through here, so its log callback is in place before a
    // library that needs it logs.
    std::call_once(g_once[kAvutil], open, int(kAvutil));
    if (library != kAvutil)
        std::call_once(g_once[library], open, library);
    return g_handles[library].load();
}

} // namespace

void setLogCallback(LogCallback callback)
{
    g_logCallback.store(callback);
    if (g_handles[kAvutil].load())
        av_log_set_callback(callback);
}

bool isLoaded(const char* library)
{
    for (int i = 0; i < kLibraries; ++i) {
        if (std::strcmp(library, kNames[i]) == 0)
            return g_handles[i].load() != nullptr;
    }
    return false;
}

} // namespace lv::ffmpeg

void* lv_ff_resolve(unsigned index)
{
    const auto& entry = lv::ffmpeg::kEntries[index];
    void* function = dlsym(lv::ffmpeg::handle(entry.library), entry.name);
    if (!function)
        lv::ffmpeg::fail(entry.name, dlerror());
    __atomic_store_n(&lv_ff_slots[index], function, __ATOMIC_RELEASE);
    return function;
}

#else

namespace lv::ffmpeg {

void setLogCallback(LogCallback callback)
{
    av_log_set_callback(callback);
}

bool isLoaded(const char*)
{
    return true;
}

} // namespace lv::ffmpeg

#endif
