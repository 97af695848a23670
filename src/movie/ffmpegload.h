#pragma once

#include <cstdarg>

// FFmpeg's libraries and their hundred-odd dependencies cost a process tens of
// milliseconds to load, which a snapshot or a Motion JPEG recording never
// uses. Built with LV_LAZY_FFMPEG, the programs open each library on the first
// call of one of its functions; the code calls FFmpeg as usual.
namespace lv::ffmpeg {

using LogCallback = void (*)(void* context, int level, const char* format, std::va_list args);

// FFmpeg's log goes to `callback` from the library's loading on (at once when
// it is loaded already or linked as usual).
void setLogCallback(LogCallback callback);

// Whether the given library ("avutil", "avcodec", "avformat", "swscale",
// "swresample") is in the process: always true when linked as usual.
bool isLoaded(const char* library);

} // namespace lv::ffmpeg
