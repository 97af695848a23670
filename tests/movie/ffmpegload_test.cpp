#include "movie/ffmpegload.h"

#include <QTest>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/eval.h>
#include <libavutil/mathematics.h>
#include <libavutil/rational.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <link.h>

#include <atomic>
#include <cstring>
#include <latch>
#include <thread>
#include <vector>

namespace {

bool mapped(const char* soname)
{
    struct Search {
        const char* name;
        bool found = false;
    } search{soname};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_name && std::strstr(info->dlpi_name, s->name))
                s->found = true;
            return 0;
        },
        &search);
    return search.found;
}

} // namespace

// FFmpeg opened on first use: nothing is loaded before a call, and a first
// call, which goes through the resolver, reaches the function with every kind
// of argument as the caller passed it. Each check is some function's first call.
class FfmpegLoadTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
#ifndef LV_LAZY_FFMPEG
        QSKIP("FFmpeg is linked as usual in this build");
#endif
    }

    void nothingLoadedBeforeACall()
    {
        QVERIFY(!lv::ffmpeg::isLoaded("avutil"));
        QVERIFY(!lv::ffmpeg::isLoaded("avcodec"));
        QVERIFY(!mapped("libavutil.so"));
        QVERIFY(!mapped("libavcodec.so"));
        QVERIFY(!mapped("libx264"));
    }

    void firstCallsKeepTheirArguments()
    {
        // Integers in, a 64-bit result out.
        QCOMPARE(av_rescale(10, 3, 2), int64_t(15));
        QVERIFY(lv::ffmpeg::isLoaded("avutil"));
        QVERIFY(!lv::ffmpeg::isLoaded("avformat"));
        // A double in, a structure back in registers.
        const AVRational half = av_d2q(0.5, 100);
        QCOMPARE(half.num, 1);
        QCOMPARE(half.den, 2);
        // A string in, a double back.
        QCOMPARE(av_strtod("2.5", nullptr), 2.5);
        // Variadic, with a double among the arguments (the vector count in %al).
        char text[32] = "=";
        av_strlcatf(text, sizeof text, "%d %.2f %s", 7, 1.25, "x");
        QCOMPARE(QByteArray(text), QByteArray("=7 1.25 x"));
        // Ten arguments, four of them on the stack.
        SwsContext* scale = sws_getContext(64, 48, AV_PIX_FMT_YUV420P, 32, 24, AV_PIX_FMT_RGB24, SWS_BILINEAR,
                                           nullptr, nullptr, nullptr);
        QVERIFY(scale);
        sws_freeContext(scale);
        QVERIFY(lv::ffmpeg::isLoaded("swscale"));
        // Another library, its own version.
        QCOMPARE(avformat_version(), unsigned(LIBAVFORMAT_VERSION_INT));
        QVERIFY(lv::ffmpeg::isLoaded("avformat"));
        QVERIFY(mapped("libavcodec.so"));
    }

    void firstCallsFromManyThreadsAtOnce()
    {
        constexpr int kThreads = 8;
        std::latch start(kThreads);
        std::atomic<int> right{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&] {
                start.arrive_and_wait();
                if (av_gcd(12, 18) == 6 && swresample_version() == unsigned(LIBSWRESAMPLE_VERSION_INT))
                    ++right;
            });
        }
        for (auto& t : threads)
            t.join();
        QCOMPARE(right.load(), kThreads);
    }
};

QTEST_GUILESS_MAIN(FfmpegLoadTest)
#include "ffmpegload_test.moc"
