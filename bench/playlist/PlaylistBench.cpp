#include "apps/orvid/bars/PlayerPlaylistBar.h"
#include "support/Comparison.h"
#include "support/Fixtures.h"

#include <QApplication>

namespace {

/// A shown playlist window of `count` items.
std::unique_ptr<CPlayerPlaylistBar> MakeWindow(int count)
{
    auto bar = std::make_unique<CPlayerPlaylistBar>(ScratchPath(QStringLiteral("bench%1/default.orvpl").arg(count)),
                                                    Profile::InKeyStore());
    bar->resize(320, 600);
    bar->show();
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(QStringLiteral("/music/Artist %1/Song number %1.mp3").arg(i));
    bar->Service().Append(names, true);
    QCoreApplication::processEvents();
    return bar;
}

/// One file appended as the user would, with the list redrawn and the file rewritten.
Measure AppendTime(CPlayerPlaylistBar& bar)
{
    return CpuTimeOfCall([&bar] {
        static int next = 0;
        bar.Service().AppendAndSelectLast({QStringLiteral("/music/new/%1.mp4").arg(++next)}, false);
        bar.EnsureCurVisible();
        bar.repaint();
        QCoreApplication::processEvents();
    });
}

/// The peer is our own time on a list of a tenth of the length: appending may cost what rewriting the file costs.
void AppendToFiveThousand(benchmark::State& state)
{
    int argc = 0;
    const QApplication application(argc, nullptr);
    const auto large = MakeWindow(5'000);
    const auto small = MakeWindow(500);
    CompareWithPeer(state, 10, AppendTime(*large), AppendTime(*small));
}

} // namespace

BENCHMARK(AppendToFiveThousand)->Iterations(10);
