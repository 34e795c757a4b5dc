// Fetches one file with the range downloader, printing each Range it asks for and each percentage it tells. Exits 0
// only when the whole file was written.

#include "content/ProductContext.h"
#include "content/RangeDownloader.h"

#include <QCoreApplication>

#include <cstdio>
#include <mutex>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: range-fetch URL PATH\n", stderr);
        return 2;
    }
    QCoreApplication application(argc, argv);
    const CProductContext context;
    std::mutex output;
    CRangeDownloader downloader;
    downloader.Init(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[1]), [&](uint8_t percent) {
        const std::lock_guard lock(output);
        std::printf("%u%%\n", unsigned(percent));
        std::fflush(stdout);
    });
    downloader.OnRequest([&](const QByteArray& range) {
        const std::lock_guard lock(output);
        std::printf("Range: %s\n", range.constData());
        std::fflush(stdout);
    });
    const uint8_t result = downloader.Run();
    downloader.Free();
    std::printf("result %u\n", unsigned(result));
    return result == RangeResult::kComplete ? 0 : 1;
}
