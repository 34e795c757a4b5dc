#include "e2e/Languages.h"
#include "e2e/Player.h"
#include "e2e/WindowPlaces.h"
#include "musicbox/KaraokePane.h"
#include "platform/base/Paths.h"
#include "support/DiscFixtures.h"
#include "support/FileCameras.h"
#include "support/Fixtures.h"
#include "support/Ports.h"
#include "support/TracedWidgets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSet>

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <thread>

#include <csignal>
#include <sys/resource.h>

using namespace std::chrono_literals;

// Every pane of the right bar, the menus with their submenus and the dialogs, the file dialogs among them, in each
// interface language, judged by a screenshot: each label, button, tab, drop-down, menu item and list row that the
// program's widget trace names must stand on a dark ground, read (its text at least 4.5 times as bright as its ground)
// and show its whole text.

namespace {

constexpr QRgb kFilmColour = qRgb(40, 170, 60);
constexpr double kLeastContrast = 4.5;
/// Pixels whose grey differs this much from the ground of their rectangle are ink: text, an icon, a box.
constexpr int kInkStep = 24;
/// The ground of a control in the dark skin is no lighter than this grey.
constexpr int kLightestGround = 110;
/// What the window manager draws round a window at most, beside it and above it.
constexpr int kWindowFrame = 8;
constexpr int kWindowCaption = 32;
/// A row or control that the edge of its view cuts to fewer pixels than this, and that shows no ink there as high as
/// a line of text's, shows none of its text.
constexpr int kLeastSliver = 12;

double Luminance(QRgb colour)
{
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour)) + 0.0722 * linear(qBlue(colour));
}

/// Ink more than this far from other ink is another part of the control: a shortcut, an arrow, an icon.
constexpr int kPartGap = 12;

/// Rows of ink parted by this many rows without any are bands of their own: a picture and its caption below it, or
/// the lines of a caption.
constexpr int kBandGap = 2;
/// A band of ink higher than this is a picture, not a line of text, and one lower than that is a rule or a dot.
constexpr int kTallestLine = 32;
constexpr int kLowestLine = 4;
/// The share of its band, in percent, that a line of text covers with ink at most.
constexpr int kMostStrokes = 70;
/// The rows and columns at a control's edges where its frame's lines stand.
constexpr int kFrameLines = 2;

/// The rectangles of the text within a control's, a band of rows each: the widest stretch of ink (pixels whose grey
/// differs from the control's ground), parted from an arrow, a shortcut or an icon beside it by columns without ink,
/// cut into the bands of rows that hold its ink. A line of ink across nearly the whole control is its frame, and a
/// band that is higher or lower than a line of text is a picture or a rule, left out where a caption stands beside
/// it. The control's
/// outer two pixels are left out too. Empty where no ink shows at all.
std::vector<QRect> TextBands(const QImage& screen, QRect rect)
{
    if (rect.width() > 8 && rect.height() > 8)
        rect.adjust(2, 2, -2, -2);
    rect &= screen.rect();
    if (rect.isEmpty())
        return {};
    std::vector<int> greys;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            greys.push_back(qGray(screen.pixel(x, y)));
    std::vector<int> sorted = greys;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const int ground = sorted[sorted.size() / 2];
    const int w = rect.width();
    const int h = rect.height();
    std::vector<char> ink(greys.size());
    std::vector<int> inRow(h, 0);
    std::vector<int> inColumn(w, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (std::abs(greys[size_t(y) * w + x] - ground) > kInkStep) {
                ink[size_t(y) * w + x] = 1;
                ++inRow[y];
                ++inColumn[x];
            }
    // A frame's lines, at the control's edges.
    const auto atEdge = [](int at, int size) { return at < kFrameLines || at >= size - kFrameLines; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((atEdge(y, h) && inRow[y] * 10 >= w * 9) || (atEdge(x, w) && h > 8 && inColumn[x] * 10 >= h * 8))
                ink[size_t(y) * w + x] = 0;
    const auto isInk = [&](int x, int y) { return ink[size_t(y - rect.top()) * w + (x - rect.left())] != 0; };
    QRect widest;
    QRect stretch;
    int lastInk = -kPartGap - 1;
    for (int x = rect.left(); x <= rect.right(); ++x)
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            if (!isInk(x, y))
                continue;
            if (x - lastInk > kPartGap)
                stretch = QRect();
            stretch |= QRect(x, y, 1, 1);
            lastInk = x;
            if (stretch.width() > widest.width())
                widest = stretch;
        }
    if (widest.isEmpty())
        return {};
    std::vector<QRect> bands;
    QRect band;
    int blank = 0;
    for (int y = widest.top(); y <= widest.bottom(); ++y) {
        QRect row;
        for (int x = widest.left(); x <= widest.right(); ++x)
            if (isInk(x, y))
                row |= QRect(x, y, 1, 1);
        if (row.isEmpty()) {
            if (++blank == kBandGap && !band.isEmpty()) {
                bands.push_back(band);
                band = QRect();
            }
            continue;
        }
        blank = 0;
        band |= row;
    }
    if (!band.isEmpty())
        bands.push_back(band);
    // Strokes of text cover less of their band than a filled shape does: the square of a stop button, or the bottom
    // of a picture that stands above its caption.
    const auto isLine = [&](const QRect& b) {
        if (b.height() < kLowestLine || b.height() > kTallestLine)
            return false;
        int covered = 0;
        for (int y = b.top(); y <= b.bottom(); ++y)
            for (int x = b.left(); x <= b.right(); ++x)
                covered += isInk(x, y);
        return covered * 100 < b.width() * b.height() * kMostStrokes;
    };
    std::vector<QRect> lines;
    std::copy_if(bands.begin(), bands.end(), std::back_inserter(lines), isLine);
    return lines.empty() ? bands : lines;
}

/// The contrast of the 95th to the 5th percentile of luminance over the rectangle of the control's text, the lightest
/// twentieth of its pixels against the darkest twentieth, in the band of its text that reads worst. 1 where no text
/// shows.
double Contrast(const QImage& screen, QRect rect)
{
    const std::vector<QRect> bands = TextBands(screen, rect);
    if (bands.empty())
        return 1;
    double worst = 1e9;
    for (const QRect& text : bands) {
        std::vector<double> levels;
        levels.reserve(size_t(text.width()) * text.height());
        for (int y = text.top(); y <= text.bottom(); ++y)
            for (int x = text.left(); x <= text.right(); ++x)
                levels.push_back(Luminance(screen.pixel(x, y)));
        const auto percentile = [&](size_t percent) {
            const auto at = levels.begin() + std::ptrdiff_t(std::min(levels.size() - 1, levels.size() * percent / 100));
            std::nth_element(levels.begin(), at, levels.end());
            return *at;
        };
        const double low = percentile(5);
        const double high = percentile(95);
        worst = std::min(worst, (high + 0.05) / (low + 0.05));
    }
    return worst;
}

/// Whether the rectangle's ink runs into its right edge, as a text does that its control or its clip cuts. A line of
/// ink down nearly the whole height is a border, not text; the top and bottom two pixels are left out.
bool InkAtRightEdge(const QImage& screen, QRect rect)
{
    if (rect.width() <= 8 || rect.height() <= 8)
        return false;
    rect.adjust(0, 2, 0, -2);
    rect &= screen.rect();
    if (rect.isEmpty())
        return false;
    std::vector<int> greys;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            greys.push_back(qGray(screen.pixel(x, y)));
    std::nth_element(greys.begin(), greys.begin() + greys.size() / 2, greys.end());
    const int ground = greys[greys.size() / 2];
    int inkRows = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        inkRows += std::abs(qGray(screen.pixel(rect.right(), y)) - ground) > kInkStep;
    return inkRows > 0 && inkRows < rect.height() * 8 / 10;
}

/// The median grey of the rectangle: its ground.
int Ground(const QImage& screen, QRect rect)
{
    rect &= screen.rect();
    std::vector<int> greys;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            greys.push_back(qGray(screen.pixel(x, y)));
    if (greys.empty())
        return 0;
    std::nth_element(greys.begin(), greys.begin() + greys.size() / 2, greys.end());
    return greys[greys.size() / 2];
}

/// The lightest grey in the rectangle.
int Lightest(const QImage& screen, QRect rect)
{
    int lightest = 0;
    rect &= screen.rect();
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            lightest = std::max(lightest, qGray(screen.pixel(x, y)));
    return lightest;
}

/// Grey above which a pixel counts towards a light patch.
constexpr int kLightPixel = 160;
/// A patch this big that is light all over is a light widget or plate, not text, an icon or a colour's swatch.
constexpr QSize kLightPatch(100, 10);

/// The first place in the rectangle where a patch of `kLightPatch` is light all over, or an empty rectangle: what the
/// trace does not name, such as a plate or a meter that a control paints itself, is found by this.
QRect LightPatch(const QImage& screen, QRect rect)
{
    rect &= screen.rect();
    const int w = rect.width();
    const int h = rect.height();
    if (w < kLightPatch.width() || h < kLightPatch.height())
        return {};
    // Counts of light pixels above and left of each point, so that each patch is summed in four reads.
    std::vector<int> sum(size_t(w + 1) * (h + 1), 0);
    const auto at = [&](int x, int y) -> int& { return sum[size_t(y) * (w + 1) + x]; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            at(x + 1, y + 1) = at(x, y + 1) + at(x + 1, y) - at(x, y) +
                               (qGray(screen.pixel(rect.x() + x, rect.y() + y)) > kLightPixel);
    const int full = kLightPatch.width() * kLightPatch.height();
    for (int y = 0; y + kLightPatch.height() <= h; ++y)
        for (int x = 0; x + kLightPatch.width() <= w; ++x) {
            const int x2 = x + kLightPatch.width();
            const int y2 = y + kLightPatch.height();
            if (at(x2, y2) - at(x, y2) - at(x2, y) + at(x, y) == full)
                return QRect(rect.topLeft() + QPoint(x, y), kLightPatch);
        }
    return {};
}

void ClickAt(QPoint at, int button = 1)
{
    RunProcess({"xdotool", "mousemove", QString::number(at.x()), QString::number(at.y())});
    std::this_thread::sleep_for(100ms);
    RunProcess({"xdotool", "click", QString::number(button)});
}

void Key(const QString& key)
{
    RunProcess({"xdotool", "key", key});
}

/// The padding of the web remote's controls beside and above their text, as its style sheet gives it.
constexpr QSize kWebPadding(12, 10);

/// The web remote's page that shows another of its pages full size and, once it has settled, lists each piece of its
/// text: where it stands, whether its box or the window cuts it, and each pair of texts that overlap. The list goes
/// into an element off the screen, which --dump-dom prints.
///
/// The shown page keeps changing: it asks for the player's state each second and for a new picture every two, and a
/// picture that fails folds its box, which moves every text under it. So once it has loaded its timers stop, what
/// they had asked for comes in, and only then is the page traced: the screenshot of the same run shows it as traced.
constexpr char kWebLookPage[] = R"(<!DOCTYPE html>
<html><head><meta charset="UTF-8"><style>
html, body { margin: 0; height: 100%; overflow: hidden; background: #000; }
iframe { border: 0; display: block; }
#trace { position: absolute; left: -100000px; }
</style></head><body><iframe id="page"></iframe><pre id="trace"></pre><script>
const frame = document.getElementById("page");
function StopTimers(view) {
    const last = view.setTimeout(() => {}, 0);
    for (let id = 1; id <= last; ++id) {
        view.clearTimeout(id);
        view.clearInterval(id);
    }
}
frame.addEventListener("load", () => setTimeout(() => StopTimers(frame.contentWindow), 800));
frame.addEventListener("load", () => setTimeout(() => {
    const doc = frame.contentDocument;
    const view = frame.contentWindow;
    const texts = [];
    for (const e of doc.body.querySelectorAll("*")) {
        const own = [...e.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim() !== "");
        const control = e.matches("input[type=submit], input:not([type]), select, button");
        if (!own && !control)
            continue;
        const style = view.getComputedStyle(e);
        if (style.visibility === "hidden" || style.display === "none")
            continue;
        const box = e.getBoundingClientRect();
        let ink = box;
        if (own) {
            const range = doc.createRange();
            range.selectNodeContents(e);
            ink = range.getBoundingClientRect();
        }
        // What the window's edge cuts is only scrolled away.
        if (ink.width < 1 || ink.height < 1 || ink.bottom > view.innerHeight || ink.top < 0)
            continue;
        const cut = ink.right > box.right + 1 || ink.left < box.left - 1 || ink.right > view.innerWidth ||
                    (own && e.scrollWidth > e.clientWidth + 1 && style.overflowX !== "visible");
        const text = (control ? (e.value || e.options?.[e.selectedIndex]?.text || "") : e.textContent).trim();
        texts.push({e, ink, cut, text});
    }
    const lines = texts.map((t) => ["text", Math.round(t.ink.left), Math.round(t.ink.top), Math.round(t.ink.width),
                                    Math.round(t.ink.height), t.cut ? 1 : 0, t.e.tagName.toLowerCase(),
                                    t.text.slice(0, 60)].join("\t"));
    for (let i = 0; i < texts.length; ++i)
        for (let j = i + 1; j < texts.length; ++j) {
            const a = texts[i], b = texts[j];
            if (a.e.contains(b.e) || b.e.contains(a.e))
                continue;
            const x = Math.min(a.ink.right, b.ink.right) - Math.max(a.ink.left, b.ink.left);
            const y = Math.min(a.ink.bottom, b.ink.bottom) - Math.max(a.ink.top, b.ink.top);
            if (x > 2 && y > 2)
                lines.push(["overlap", a.text.slice(0, 30), b.text.slice(0, 30)].join("\t"));
        }
    document.getElementById("trace").textContent = lines.join("\n");
}, 1600));
const query = new URLSearchParams(location.search);
frame.style.width = query.get("width") + "px";
frame.style.height = query.get("height") + "px";
frame.src = query.get("page");
</script></body></html>
)";

class Look : public testing::TestWithParam<int> {
protected:
    Look() { m_webPort = FreeLocalPort(); }

    void SetUp() override
    {
        ForgetStoredState();
        QFile ini(UserDataFolder() + "/Melodra.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        const QString pictures = ScratchPath("look pictures");
        QDir().mkpath(pictures);
        ini.write(QString("[Settings]\nInterfaceLanguage=%1\nSnapShotPath=%2\n%3")
                      .arg(GetParam())
                      .arg(pictures, ExtraSettings())
                      .toUtf8());
        if (m_webPort != 0) {
            // The remote's own pages, and beside them in its web root the page that lists their texts.
            const QString site = ScratchPath("look site");
            QDir().mkpath(site);
            QFile look(site + "/look.html");
            ASSERT_TRUE(look.open(QIODevice::WriteOnly) && look.write(kWebLookPage) > 0);
            ini.write(QString("EnableWebServer=1\nWebServerPort=%1\nWebRoot=%2\n").arg(m_webPort).arg(site).toUtf8());
        }
        ini.close();
        m_tracePath = ScratchPath("widgets " + LanguageName(GetParam()) + ".txt");
        QFile::remove(m_tracePath);
        m_savedTrace = qgetenv("MELODRA_WIDGET_TRACE");
        qputenv("MELODRA_WIDGET_TRACE", m_tracePath.toUtf8());
        const QString film = FfmpegFixture("quiet green film.mp4",
                                           QString("-f lavfi -i color=c=0x%1:s=320x240:r=25:d=60 -f lavfi -i "
                                                   "anullsrc=r=48000:cl=stereo -t 60 -c:v libx264 -pix_fmt yuv420p "
                                                   "-c:a aac")
                                               .arg(kFilmColour & 0xffffff, 6, 16, QChar('0')));
        // Started from the film's folder, where the Open dialog's browser begins while no history fills its box: from
        // a folder without subfolders or media its list would show no dates to judge.
        const QString before = QDir::currentPath();
        QDir::setCurrent(QFileInfo(film).absolutePath());
        m_film = film;
        player.emplace(StartArguments(film), ScreenDepth());
        QDir::setCurrent(before);
        player->WaitForWindow();
        ASSERT_TRUE(player->WaitForPicture(ShowsColour(StartColour()))) << "the picture did not show";
        // Paused, so that the time on the status line stands still while each view is judged.
        player->Keys({"ctrl+space"});
        std::this_thread::sleep_for(2s);
    }

    void TearDown() override
    {
        if (player)
            player->Close();
        qputenv("MELODRA_WIDGET_TRACE", m_savedTrace);
    }

    /// Settings of the program's [Settings] beside the language's, a line each.
    virtual QString ExtraSettings() const { return {}; }
    /// What the player is started with, and the colour that it then shows.
    virtual QStringList StartArguments(const QString& film) const { return {film}; }
    virtual QRgb StartColour() const { return kFilmColour; }
    /// The bits a pixel of the screen that the program shows on.
    virtual int ScreenDepth() const { return 24; }

    /// The trace once it has stood still for a moment, as the screen then shows it. A trace that never stands still,
    /// or shows no window, fails the test with the lines that kept changing.
    TracedWidgets Settled()
    {
        std::this_thread::sleep_for(600ms);
        TracedWidgets last = ReadTracedWidgets(m_tracePath);
        TracedWidgets now;
        for (int round = 0; round < 20; ++round) {
            std::this_thread::sleep_for(400ms);
            now = ReadTracedWidgets(m_tracePath);
            if (now.raw == last.raw && !now.windows.empty())
                return now;
            if (round + 1 < 20)
                last = std::move(now);
        }
        ADD_FAILURE() << "the widget trace did not settle in 8.6 s: " << Unsettled(last, now).toStdString();
        return now;
    }

    /// What differs between two readings of the trace, or that it shows no window.
    static QString Unsettled(const TracedWidgets& before, const TracedWidgets& after)
    {
        if (after.windows.empty())
            return after.raw.isEmpty() ? "it is empty" : "it shows no window";
        const QStringList was = QString::fromUtf8(before.raw).split('\n', Qt::SkipEmptyParts);
        const QStringList is = QString::fromUtf8(after.raw).split('\n', Qt::SkipEmptyParts);
        QStringList changed;
        for (const QString& line : is)
            if (!was.contains(line))
                changed << "now \"" + line + "\"";
        for (const QString& line : was)
            if (!is.contains(line))
                changed << "was \"" + line + "\"";
        if (changed.size() > 6)
            changed = changed.mid(0, 6) << QString("and %1 more").arg(changed.size() - 6);
        return changed.isEmpty() ? "its lines moved" : changed.join("; ");
    }

    /// Judges what stands in front now, and gives the trace it judged by.
    TracedWidgets Judge(const QString& view, const std::vector<QRect>& under = {})
    {
        // A trace and a screenshot of the same moment: the trace stands as it stood before the picture was taken.
        TracedWidgets trace = Settled();
        QImage screen = player->Screenshot();
        for (int round = 0; round < 5; ++round) {
            std::this_thread::sleep_for(400ms);
            TracedWidgets after = ReadTracedWidgets(m_tracePath);
            if (after.raw == trace.raw)
                break;
            trace = Settled();
            screen = player->Screenshot();
        }
        // LOOK_SCREENSHOTS names a folder that keeps what was judged, to be looked at.
        if (const QString keep = qEnvironmentVariable("LOOK_SCREENSHOTS"); !keep.isEmpty()) {
            const QString name = QString("%1/%2 %3").arg(keep, LanguageName(GetParam()), view);
            screen.save(name + ".png");
            QFile text(name + ".txt");
            if (text.open(QIODevice::WriteOnly))
                text.write(trace.raw);
        }
        std::vector<int> front = trace.Front();
        // The program's other windows beside the main window, such as the capture frame, while the main window is in
        // front; they hide what of the main window they cover.
        std::vector<QRect> beside;
        const int main = front.empty() ? -1 : front.front();
        if (m_judgeOtherWindows && front.size() == 1 && trace.Window(main)->kind == "window")
            for (const TracedWindow& window : trace.windows)
                if (window.kind == "window" && window.index != main) {
                    front.push_back(window.index);
                    // With the window manager's frame and caption round it.
                    beside.push_back(window.rect.adjusted(-kWindowFrame, -kWindowCaption, kWindowFrame, kWindowFrame));
                }
        // The menus that stand in front of those `under` them, as a submenu does of its menu, hide what they cover.
        std::vector<QRect> over;
        for (const int index : front)
            if (const TracedWindow* window = trace.Window(index);
                window && std::find(under.begin(), under.end(), window->rect) == under.end())
                over.push_back(window->rect);
        const auto covered = [&](const TracedElement& e) {
            if (e.window == main &&
                std::any_of(beside.begin(), beside.end(), [&](const QRect& r) { return r.intersects(e.rect); }))
                return true;
            const TracedWindow* own = trace.Window(e.window);
            if (!own || std::find(under.begin(), under.end(), own->rect) == under.end())
                return false;
            return std::any_of(over.begin(), over.end(), [&](const QRect& r) { return r.intersects(e.rect); });
        };
        int judged = 0;
        for (const TracedElement& e : trace.elements) {
            if (covered(e))
                continue;
            // Left out: a button that shows its icon alone, which the trace lists by its tip, a text that it does not
            // show; what a window in front hides; and the sliver of a row that a list's edge cuts, or of a control
            // that a scrolling pane's or a window's edge cuts, where none of its text shows. Everything else that shows
            // a text of its own is judged, disabled or not.
            const std::vector<QRect> bands = TextBands(screen, e.rect);
            const bool sliver =
                e.rect.height() < kLeastSliver &&
                std::none_of(bands.begin(), bands.end(), [](const QRect& b) { return b.height() >= kLowestLine; });
            if (e.kind == "icon" || std::find(front.begin(), front.end(), e.window) == front.end() || sliver)
                continue;
            ++judged;
            const QString where = QString("%1: %2 \"%3\" (%4) at %5,%6 %7x%8")
                                      .arg(view, e.kind, QString(e.text).replace('\n', "\\n"), e.name)
                                      .arg(e.rect.x())
                                      .arg(e.rect.y())
                                      .arg(e.rect.width())
                                      .arg(e.rect.height());
            const bool mustFit =
                e.kind != "item" || e.name == "treeView" || e.name == "listView" || e.name == "sidebar";
            // A narrow row breaks a caption onto two lines; a third makes a column of single words. A message's text
            // is paragraphs, not a caption.
            const bool message = e.name.startsWith("qt_msgbox_");
            if (const qsizetype lines = e.text.count('\n') + 1; e.kind == "label" && !message && lines > 2)
                m_faults << QString("on %1 lines: ").arg(lines) + where;
            // A list box shows its choice whole, on more lines where it must: a cut choice is known only by opening it.
            if (mustFit && e.kind != "edit" && !e.Is("scrolling")) {
                if (!e.fits)
                    m_faults << "cut: " + where;
                else if (e.Is("shrunk"))
                    m_faults << "drawn smaller to fit: " + where;
                // A label that its layout sizes to its text ends where its last glyph's ink does, cut or not.
                else if (e.kind != "label" && InkAtRightEdge(screen, e.rect))
                    m_faults << "cut on the screen: " + where;
            }
            if (Ground(screen, e.rect) > kLightestGround)
                m_faults << QString("light ground %1: ").arg(Ground(screen, e.rect)) + where;
            const double contrast = Contrast(screen, e.rect);
            if (contrast < kLeastContrast)
                m_faults << QString("contrast %1: ").arg(contrast, 0, 'f', 2) + where;
            if (contrast < m_lowest) {
                m_lowest = contrast;
                m_lowestWhere = where;
            }
            ++m_judged;
            // An unchecked item draws nothing in its check column.
            if (e.kind == "menuitem" && e.Is("unchecked")) {
                const QRect column(e.rect.x() + 2, e.rect.y() + 3, 16, e.rect.height() - 6);
                if (Lightest(screen, column) > 150 && Lightest(screen, e.rect.adjusted(30, 0, 0, 0)) < 250)
                    m_faults << "a light box beside: " + where;
            }
        }
        if (judged == 0)
            m_faults << view + ": nothing to judge";
        // The picture shows the media's own colours, which are no widget's.
        QImage unlit = screen;
        if (!m_picture.isEmpty())
            for (int y = m_picture.top(); y <= m_picture.bottom(); ++y)
                for (int x = m_picture.left(); x <= m_picture.right(); ++x)
                    if (unlit.rect().contains(x, y))
                        unlit.setPixel(x, y, qRgb(0, 0, 0));
        for (const int index : front)
            if (const TracedWindow* window = trace.Window(index); window && !m_showsColours)
                if (const QRect patch = LightPatch(index == main ? unlit : screen, window->rect); !patch.isEmpty())
                    m_faults << QString("%1: a light patch at %2,%3 in %4 \"%5\"")
                                    .arg(view)
                                    .arg(patch.x())
                                    .arg(patch.y())
                                    .arg(window->kind, window->title);
        return trace;
    }

    void ClickElement(const TracedElement& e, int button = 1) { ClickAt(e.rect.center(), button); }

    /// Waits until a dialog stands in front.
    bool WaitForDialog(std::chrono::seconds timeout) const
    {
        return WaitUntil(
            [&] {
                const TracedWidgets now = ReadTracedWidgets(m_tracePath);
                return !now.Front().empty() && now.Window(now.Front().front())->kind == "dialog";
            },
            timeout);
    }

    /// Fails the test with every fault found, and says how many elements were judged and which read worst.
    void ExpectNoFaults() const
    {
        EXPECT_TRUE(m_faults.isEmpty()) << m_faults.join('\n').toStdString();
        std::cout << m_judged << " judged; the lowest contrast " << m_lowest << ", " << m_lowestWhere.toStdString()
                  << '\n';
    }

    /// Opens every group of the task list.
    void OpenTaskGroups()
    {
        for (int round = 0; round < 6; ++round) {
            const TracedWidgets trace = Settled();
            const auto headers = trace.Named("taskGroupHeader");
            const auto closed =
                std::find_if(headers.begin(), headers.end(), [](const TracedElement& e) { return e.Is("collapsed"); });
            if (closed == headers.end())
                break;
            ClickElement(*closed);
        }
    }

    /// The task list's entries, top to bottom, every group open.
    std::vector<TracedElement> TaskItems()
    {
        std::vector<TracedElement> items = Settled().Named("taskItem");
        std::sort(items.begin(), items.end(),
                  [](const TracedElement& a, const TracedElement& b) { return a.rect.y() < b.rect.y(); });
        return items;
    }

    /// Shows the pane of the task list's entry that shows an element of that name; false when none does.
    bool ShowPaneWith(const QString& name)
    {
        for (const TracedElement& item : TaskItems()) {
            ClickElement(item);
            if (WaitUntil([&] { return !ReadTracedWidgets(m_tracePath).Named(name).empty(); }, 2s))
                return true;
        }
        return false;
    }

    void JudgeTaskPanes()
    {
        // Open every group, then show each item's pane.
        OpenTaskGroups();
        const size_t items = Settled().Named("taskItem").size();
        EXPECT_GE(items, 3u);
        for (size_t i = 0; i < items; ++i) {
            const auto now = Settled().Named("taskItem");
            if (i >= now.size())
                break;
            ClickElement(now[i]);
            ExpandPaneGroups();
            const TracedWidgets shown = Judge("pane " + now[i].text);
            JudgeOneRow(shown, {"screen33347", "screen33348", "screen33349"}, "pane " + now[i].text);
            if (!shown.Front().empty() && shown.Window(shown.Front().front())->kind == "dialog") {
                Key("Escape");
                std::this_thread::sleep_for(300ms);
                continue;
            }
            JudgeDropDowns(shown, "pane " + now[i].text);
            JudgePaneDialogs(shown, now[i].text);
            if (!shown.Named("ktvOpenSong").empty())
                JudgeKaraokePane("pane " + now[i].text);
        }
    }

    /// Opens each drop-down of the window in front that no view has opened yet, judges its list and closes it again;
    /// at most `most` of them.
    void JudgeDropDowns(const TracedWidgets& shown, const QString& view, size_t most = SIZE_MAX)
    {
        if (shown.Front().empty())
            return;
        const int window = shown.Front().front();
        size_t opened = 0;
        for (const TracedElement& e : shown.elements) {
            if (opened == most)
                break;
            const QString key = QString("%1 %2,%3 %4").arg(e.name).arg(e.rect.x()).arg(e.rect.y()).arg(e.text);
            if (e.kind != "combo" || e.window != window || e.Is("scrolledpart") || m_droppedDown.contains(key))
                continue;
            m_droppedDown << key;
            ClickElement(e);
            // A disabled box opens no list.
            const bool listed = WaitUntil(
                [&] {
                    const TracedWidgets now = ReadTracedWidgets(m_tracePath);
                    return !now.Front().empty() && now.Window(now.Front().front())->kind == "popup";
                },
                5s);
            if (!listed)
                continue;
            ++opened;
            Judge(QString("%1 drop-down %2").arg(view, e.text));
            Key("Escape");
            std::this_thread::sleep_for(300ms);
        }
    }

    /// The pane's button of that text, as the trace last shows it.
    std::optional<TracedElement> ButtonOf(const UiString& text) const
    {
        const QString shown = QString(Tr(text, UiLanguage(GetParam()))).remove('&');
        for (const TracedElement& e : ReadTracedWidgets(m_tracePath).elements)
            if (e.kind == "button" && e.window == 0 && e.text == shown)
                return e;
        return std::nullopt;
    }

    /// The karaoke pane's font and colour dialogs, then the pane with a song loaded, paused so that its time stands
    /// still, and stopped again.
    void JudgeKaraokePane(const QString& view)
    {
        for (const UiString* opener : {&kKtvFontText, &kKtvColourText}) {
            const auto button = ButtonOf(*opener);
            EXPECT_TRUE(button) << view.toStdString() << ": no \"" << opener->english << "\"";
            if (!button)
                continue;
            ClickElement(*button);
            const bool opened = WaitForDialog(30s);
            EXPECT_TRUE(opened) << opener->english << " opened no dialog";
            if (!opened)
                continue;
            // The colour dialog's field and bar show every colour, light ones among them, as a colour's swatch does.
            m_showsColours = opener == &kKtvColourText;
            const TracedWidgets dialog = Judge(QString("%1 %2 dialog").arg(view, opener->english));
            m_showsColours = false;
            JudgeDropDowns(dialog, QString("%1 %2 dialog").arg(view, opener->english));
            Key("Escape");
            std::this_thread::sleep_for(500ms);
        }
        const QString song = FfmpegFixture("look song.mp3", "-f lavfi -i sine=f=440:r=44100:d=120 -c:a libmp3lame");
        const auto open = Settled().Named("ktvOpenSong");
        ASSERT_FALSE(open.empty());
        ClickElement(open.front());
        ASSERT_TRUE(WaitForDialog(30s)) << "Open Song opened no dialog";
        std::this_thread::sleep_for(300ms);
        RunProcess({"xdotool", "type", "--delay", "10", song});
        Key("Return");
        // The song starts at once: paused, its time stands still while the pane is judged.
        std::optional<TracedElement> pause;
        EXPECT_TRUE(WaitUntil([&] { return (pause = ButtonOf(kKtvPauseText)).has_value(); }, 20s))
            << "the song did not start";
        if (pause)
            ClickElement(*pause);
        EXPECT_TRUE(WaitUntil([&] { return ButtonOf(kKtvPlayText).has_value(); }, 10s)) << "the song did not pause";
        Judge(view + " with a song");
        if (const auto stop = ButtonOf(kKtvStopText))
            ClickElement(*stop);
        std::this_thread::sleep_for(500ms);
    }

    /// The buttons of one group of commands, such as a recording's record, pause and stop, stand on one row.
    void JudgeOneRow(const TracedWidgets& trace, std::initializer_list<const char*> names, const QString& view)
    {
        std::optional<int> row;
        for (const char* name : names)
            for (const TracedElement& button : trace.Named(name)) {
                if (!row)
                    row = button.rect.center().y();
                else if (std::abs(button.rect.center().y() - *row) > 2)
                    m_faults << QString("%1: \"%2\" stands apart from its group's row").arg(view, button.text);
            }
    }

    /// The file dialogs that a pane opens: the karaoke pane's song and the record pane's folder.
    void JudgePaneDialogs(const TracedWidgets& pane, const QString& paneName)
    {
        for (const char* opener : {"ktvOpenSong", "folderBrowse"}) {
            const auto button = pane.Named(opener);
            if (button.empty())
                continue;
            ClickElement(button.front());
            const bool opened = WaitForDialog(30s);
            EXPECT_TRUE(opened) << opener << " opened no dialog in " << paneName.toStdString();
            if (!opened)
                continue;
            Judge(QString("pane %1 %2 dialog").arg(paneName, opener));
            Key("Escape");
            std::this_thread::sleep_for(500ms);
        }
    }

    /// Opens the pane's closed groups, such as the record pane's settings.
    void ExpandPaneGroups()
    {
        for (int round = 0; round < 4; ++round) {
            const TracedWidgets trace = Settled();
            const auto closed = std::find_if(trace.elements.begin(), trace.elements.end(), [](const TracedElement& e) {
                return e.kind == "button" && e.Is("collapsed") && e.name != "taskGroupHeader";
            });
            if (closed == trace.elements.end())
                return;
            ClickElement(*closed);
        }
    }

    void JudgeMusicBox()
    {
        const auto tabs = Settled().Named("rightbarHeader");
        ASSERT_EQ(tabs.size(), 2u);
        ClickElement(tabs[1]);
        std::this_thread::sleep_for(1s);
        const TracedWidgets box = Judge("music box");
        JudgeDropDowns(box, "music box");
        // The commands that the song list's bar has no room for.
        const auto more = box.Named("commandBarMore");
        EXPECT_FALSE(more.empty()) << "the song list's bar holds every command";
        for (size_t i = 0; i < more.size(); ++i) {
            ClickElement(more[i]);
            Judge(QString("music box more %1").arg(i + 1));
            Key("Escape");
            std::this_thread::sleep_for(300ms);
        }
        // The song list's file dialog.
        player->Click(kAddFile);
        const TracedWidgets added = Judge("music box add file dialog");
        EXPECT_TRUE(!added.Front().empty() && added.Window(added.Front().front())->kind == "dialog")
            << "Add File opened no dialog";
        Key("Escape");
        std::this_thread::sleep_for(500ms);
        ClickElement(Settled().Named("rightbarHeader").front());
    }

    void JudgeMenus()
    {
        const TracedWidgets trace = Settled();
        std::vector<TracedElement> bar;
        for (const TracedElement& e : trace.elements)
            if (e.kind == "menuitem" && e.window == 0 && !e.Is("disabled"))
                bar.push_back(e);
        EXPECT_GE(bar.size(), 4u);
        for (const TracedElement& item : bar) {
            ClickElement(item);
            const TracedWidgets menu = Judge("menu " + item.text);
            JudgeSubmenus(menu, "menu " + item.text);
            Key("Escape");
            std::this_thread::sleep_for(300ms);
        }
    }

    /// Opens each submenu of the menu that opened last in turn, judges it and the submenus below it, and closes it
    /// again, leaving the menu open. `open` holds the places of the menus above it.
    void JudgeSubmenus(const TracedWidgets& menu, const QString& view, std::vector<QRect> open = {})
    {
        constexpr size_t kDeepest = 4;
        const TracedWindow* walked = nullptr;
        for (const int index : menu.Front())
            if (const TracedWindow* window = menu.Window(index);
                window && window->kind == "menu" && std::find(open.begin(), open.end(), window->rect) == open.end())
                walked = window;
        if (!walked || open.size() >= kDeepest)
            return;
        open.push_back(walked->rect);
        for (const TracedElement& item : menu.elements) {
            if (item.kind != "menuitem" || item.window != walked->index || !item.Is("submenu") || item.Is("disabled"))
                continue;
            ClickElement(item);
            const TracedWidgets sub = Judge(view + " > " + item.text, open);
            JudgeSubmenus(sub, view + " > " + item.text, open);
            // Escape closes the submenu alone.
            Key("Escape");
            std::this_thread::sleep_for(300ms);
        }
    }

    /// The player's long menu, which holds every menu of the menu bar and the preview's, with their submenus; the web
    /// remote's command list sends it.
    void JudgeMainMenu()
    {
        const QRect window = player->WindowRect();
        RunProcess({"xdotool", "mousemove", QString::number(window.x() + 300), QString::number(window.y() + 300)});
        ChildProcess command({"curl", "--silent", "--max-time", "120",
                              QString("http://127.0.0.1:%1/command.html?wm_command=949").arg(m_webPort)});
        const bool opened = WaitUntil(
            [&] {
                const TracedWidgets now = ReadTracedWidgets(m_tracePath);
                return !now.Front().empty() && now.Window(now.Front().front())->kind == "menu";
            },
            30s);
        EXPECT_TRUE(opened) << "the long menu did not open";
        if (opened) {
            const TracedWidgets menu = Judge("main menu");
            JudgeSubmenus(menu, "main menu");
        }
        Key("Escape");
        command.Finish(20s);
        std::this_thread::sleep_for(300ms);
    }

    /// The dialogs that the menus open, each sent as its command by the web remote, as the menu would send it; and the
    /// bars that dock beside the picture, each shown and hidden again.
    void JudgeMenuDialogs()
    {
        struct Opened {
            int command;
            const char* view;
            bool dialog;
        };
        const Opened opened[] = {
            {802, "open device dialog", true},
            {809, "load subtitles dialog", true},
            {808, "save thumbnails dialog", true},
            {814, "properties", true},
            {893, "go to dialog", true},
            {937, "add favorite dialog", true},
            {936, "organize favorites dialog", true},
            {942, "about", true},
            {823, "resync bar", false},
            {826, "shader editor bar", false},
        };
        const auto send = [&](int id) {
            return std::make_unique<ChildProcess>(
                QStringList{"curl", "--silent", "--max-time", "120",
                            QString("http://127.0.0.1:%1/command.html?wm_command=%2").arg(m_webPort).arg(id)});
        };
        for (const Opened& o : opened) {
            // A dialog holds its command's answer until it closes.
            const auto command = send(o.command);
            if (o.dialog) {
                EXPECT_TRUE(WaitForDialog(30s)) << o.view << " did not open";
                Judge(o.view);
                Key("Escape");
                command->Finish(20s);
            } else {
                command->Finish(20s);
                Judge(o.view);
                send(o.command)->Finish(20s);
            }
            std::this_thread::sleep_for(500ms);
        }
    }

    /// The menus of the default play list: its rows' menu on a row and beside them, its bar's play mode and channel
    /// drop-downs and the menu of its "»" when it shows, and the menu of a play list's entry in the task list.
    void JudgePlaylistMenus()
    {
        const TracedWidgets tasks = Settled();
        std::vector<TracedElement> headers = tasks.Named("taskGroupHeader");
        std::sort(headers.begin(), headers.end(),
                  [](const TracedElement& a, const TracedElement& b) { return a.rect.y() < b.rect.y(); });
        ASSERT_GE(headers.size(), 2u);
        std::vector<TracedElement> lists;
        for (const TracedElement& e : tasks.Named("taskItem"))
            if (e.rect.y() > headers[0].rect.y() && e.rect.y() < headers[1].rect.y())
                lists.push_back(e);
        std::sort(lists.begin(), lists.end(),
                  [](const TracedElement& a, const TracedElement& b) { return a.rect.y() < b.rect.y(); });
        // The group ends with the default play list and the entry for a new one.
        ASSERT_GE(lists.size(), 2u);
        const TracedElement playlist = lists[lists.size() - 2];
        const TracedElement newItem = lists.back();
        ClickElement(playlist);
        const TracedWidgets shown = Judge("play list");
        const auto rows = shown.Named("playlist");
        ASSERT_FALSE(rows.empty()) << "the play list shows no row";
        const auto judgeMenu = [&](QPoint at, int button, const QString& view) {
            ClickAt(at, button);
            const bool opened = WaitUntil(
                [&] {
                    const TracedWidgets now = ReadTracedWidgets(m_tracePath);
                    return !now.Front().empty() && now.Window(now.Front().front())->kind == "menu";
                },
                10s);
            EXPECT_TRUE(opened) << view.toStdString() << " did not open";
            if (opened) {
                const TracedWidgets menu = Judge(view);
                JudgeSubmenus(menu, view);
            }
            Key("Escape");
            std::this_thread::sleep_for(300ms);
        };
        judgeMenu(rows.front().rect.center(), 3, "play list row menu");
        judgeMenu(QPoint(rows.front().rect.center().x(), rows.front().rect.bottom() + 80), 3, "play list menu");
        for (const char* dropDown : {"playlistTool33248", "playlistTool33249"}) {
            const auto button = Settled().Named(dropDown);
            EXPECT_EQ(button.size(), 1u) << dropDown;
            if (!button.empty())
                judgeMenu(button.front().rect.center(), 1, QString("play list %1 menu").arg(button.front().text));
        }
        // Its eight tools stand on the bar, or those it has no room for in the menu of its "»".
        const TracedWidgets bar = Settled();
        const auto tools = std::count_if(bar.elements.begin(), bar.elements.end(), [](const TracedElement& e) {
            return e.name.contains(QRegularExpression("^playlistTool\\d+$"));
        });
        const auto more = bar.Named("playlistToolMore");
        EXPECT_TRUE(tools == 8 || !more.empty()) << tools << " of the play list's tools show, and no \"»\"";
        if (!more.empty())
            judgeMenu(more.front().rect.center(), 1, "play list more menu");
        judgeMenu(newItem.rect.center(), 3, "play list entry menu");
        ClickElement(playlist);
        std::this_thread::sleep_for(300ms);
    }

    /// The menu that a right click on the picture opens, with its submenus; left open.
    TracedWidgets JudgePictureMenu()
    {
        const QRect window = player->WindowRect();
        ClickAt(window.topLeft() + QPoint(300, 300), 3);
        const TracedWidgets menu = Judge("picture menu");
        JudgeSubmenus(menu, "picture menu");
        return menu;
    }

    void JudgePictureMenuAndOptions()
    {
        // Player, Formats, Keys, Logo, Web Interface, Playback, DVD/OGM, Output, Internal Filters, External Filters,
        // Subtitles, Default Style, Database, Tweaks, Miscellaneous and the product's own.
        constexpr int kSheetPages = 16;
        const TracedWidgets menu = JudgePictureMenu();
        const auto options = menu.Named("command886");
        ASSERT_EQ(options.size(), 1u) << "no Options item";
        ClickElement(options.front());
        const TracedWidgets dialog = Judge("options");
        ASSERT_FALSE(dialog.Front().empty());
        // The sheet opens with its tree in focus: each page is judged in turn, down the tree, and the first drop-down
        // of each page is opened and judged too. An open one takes the focus: a click on the tree's first page gives
        // it back to the tree, which as many keys as that page is down from it walk back to the page.
        const qsizetype before = m_droppedDown.size();
        const auto dropDown = [&](const TracedWidgets& shown, const QString& view, int page) {
            const qsizetype had = m_droppedDown.size();
            JudgeDropDowns(shown, view, 1);
            if (m_droppedDown.size() == had || shown.Front().empty())
                return;
            std::optional<TracedElement> first;
            for (const TracedElement& e : Settled().elements)
                if (e.kind == "item" && e.window == shown.Front().front() &&
                    (!first || e.rect.x() < first->rect.x() ||
                     (e.rect.x() == first->rect.x() && e.rect.y() < first->rect.y())))
                    first = e;
            ASSERT_TRUE(first) << view.toStdString() << ": no tree of pages";
            ClickElement(*first);
            std::this_thread::sleep_for(300ms);
            if (page > 0)
                RunProcess({"xdotool", "key", "--delay", "100", "--repeat", QString::number(page), "Down"});
            std::this_thread::sleep_for(300ms);
        };
        dropDown(dialog, "options", 0);
        for (int page = 1; page < kSheetPages; ++page) {
            Key("Down");
            const QString view = QStringLiteral("options page %1").arg(page);
            dropDown(Judge(view), view, page);
        }
        EXPECT_GT(m_droppedDown.size(), before) << "the options have no drop-down";
        std::this_thread::sleep_for(300ms);
        Key("Escape");
        std::this_thread::sleep_for(500ms);
    }

    void JudgeFileDialogs()
    {
        player->Keys({"ctrl+o"});
        const TracedWidgets open = Judge("open dialog");
        ASSERT_FALSE(open.Front().empty());
        EXPECT_EQ(open.Window(open.Front().front())->kind, "dialog");
        // Its first button browses, in the film's folder, where the file list shows names, sizes and dates.
        const auto browse = std::find_if(open.elements.begin(), open.elements.end(), [&](const TracedElement& e) {
            return e.kind == "button" && e.window == open.Front().front();
        });
        ASSERT_NE(browse, open.elements.end());
        ClickElement(*browse);
        const TracedWidgets files = Judge("open file dialog");
        EXPECT_TRUE(std::any_of(files.elements.begin(), files.elements.end(), [](const TracedElement& e) {
            return e.name == "treeView" && e.text.contains(QRegularExpression("\\d:\\d\\d"));
        })) << "the file list shows no time of day";
        if (GetParam() != 0) {
            const auto english = std::find_if(files.elements.begin(), files.elements.end(), [](const TracedElement& e) {
                return e.name == "treeView" && e.text.contains(QRegularExpression("[A-Z][a-z]{2} \\d{4}"));
            });
            EXPECT_TRUE(english == files.elements.end()) << "a date in English: " << english->text.toStdString();
        }
        Key("Escape");
        std::this_thread::sleep_for(500ms);
        Key("Escape");
        std::this_thread::sleep_for(500ms);
        player->Keys({"alt+f"});
        std::this_thread::sleep_for(500ms);
        Key("i");
        const TracedWidgets save = Judge("save image dialog");
        ASSERT_FALSE(save.Front().empty());
        EXPECT_EQ(save.Window(save.Front().front())->kind, "dialog");
        Key("Escape");
        std::this_thread::sleep_for(500ms);
    }

    /// Each of the web remote's pages as a phone, the player's window and the whole screen show it in headless
    /// Chromium: its texts judged as the window's are, none cut or over another, and no light patch.
    void JudgeWebPages()
    {
        const QSize sizes[] = {{412, 915}, player->WindowRect().size(), player->Screenshot().size()};
        for (const char* page : {"/index.html", "/controls.html", "/player.html", "/browser.html", "/404.html"})
            for (const QSize size : sizes) {
                const QString view = QString("web %1 %2x%3").arg(page).arg(size.width()).arg(size.height());
                const QString address = QString("http://127.0.0.1:%1/look.html?page=%2&width=%3&height=%4")
                                            .arg(m_webPort)
                                            .arg(QLatin1String(page))
                                            .arg(size.width())
                                            .arg(size.height());
                const QString window = QString("--window-size=%1,%2").arg(size.width()).arg(size.height());
                const QString shot = ScratchPath(LanguageName(GetParam()) + " web.png");
                QFile::remove(shot);
                // One run gives both, so that the list and the picture show the page at the same moment.
                const QByteArray dom = HeadlessChromium(
                    "look chromium", {window, "--hide-scrollbars", "--dump-dom", "--screenshot=" + shot}, address);
                const QImage screen(shot);
                if (screen.isNull()) {
                    m_faults << view + ": no screenshot";
                    continue;
                }
                JudgeWebPage(screen, WebTexts(dom), view);
            }
    }

    /// The lines that the look page listed in its trace element.
    static QStringList WebTexts(const QByteArray& dom)
    {
        const QByteArray open = "<pre id=\"trace\">";
        const qsizetype start = dom.indexOf(open);
        const qsizetype end = dom.indexOf("</pre>", start);
        if (start < 0 || end < 0)
            return {};
        QString text = QString::fromUtf8(dom.mid(start + open.size(), end - start - open.size()));
        text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&nbsp;", " ");
        text.replace("&amp;", "&");
        return text.split('\n', Qt::SkipEmptyParts);
    }

    void JudgeWebPage(const QImage& screen, const QStringList& texts, const QString& view)
    {
        if (const QString name = qEnvironmentVariable("LOOK_SCREENSHOTS"); !name.isEmpty()) {
            const QString keep =
                QString("%1/%2 %3").arg(name, LanguageName(GetParam()), QString(view).replace('/', ' '));
            screen.save(keep + ".png");
            QFile list(keep + ".txt");
            if (list.open(QIODevice::WriteOnly))
                list.write(texts.join('\n').toUtf8());
        }
        int judged = 0;
        for (const QString& line : texts) {
            const QStringList f = line.split('\t');
            if (f.value(0) == "overlap") {
                m_faults << QString("%1: \"%2\" overlaps \"%3\"").arg(view, f.value(1), f.value(2));
                continue;
            }
            if (f.size() < 8)
                continue;
            // The text's own box, with a little of the ground around it; a control's text stands within its padding.
            QRect rect = QRect(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt()).adjusted(-3, -1, 3, 1);
            if (f[6] == "input" || f[6] == "select" || f[6] == "button")
                rect.adjust(kWebPadding.width(), kWebPadding.height(), -kWebPadding.width(), -kWebPadding.height());
            const QString where = QString("%1: %2 \"%3\" at %4,%5 %6x%7")
                                      .arg(view, f[6], f[7])
                                      .arg(rect.x())
                                      .arg(rect.y())
                                      .arg(rect.width())
                                      .arg(rect.height());
            ++judged;
            ++m_judged;
            if (f[5] == "1")
                m_faults << "cut: " + where;
            if (Ground(screen, rect) > kLightestGround)
                m_faults << QString("light ground %1: ").arg(Ground(screen, rect)) + where;
            const double contrast = Contrast(screen, rect);
            if (contrast < kLeastContrast)
                m_faults << QString("contrast %1: ").arg(contrast, 0, 'f', 2) + where;
            if (contrast < m_lowest) {
                m_lowest = contrast;
                m_lowestWhere = where;
            }
        }
        if (judged == 0)
            m_faults << view + ": nothing to judge";
        if (const QRect patch = LightPatch(screen, screen.rect()); !patch.isEmpty())
            m_faults << QString("%1: a light patch at %2,%3").arg(view).arg(patch.x()).arg(patch.y());
    }

    /// The menu of the caption's icon, with its submenus.
    void JudgeCaptionMenu()
    {
        const QRect window = player->WindowRect();
        ClickAt(window.topLeft() + QPoint(19, 15));
        const TracedWidgets menu = Judge("caption icon menu");
        JudgeSubmenus(menu, "caption icon menu");
        Key("Escape");
        std::this_thread::sleep_for(300ms);
    }

    /// Full screen, with its controls shown by the mouse at the screen's foot, and back.
    void JudgeFullScreen()
    {
        const QRect before = player->WindowRect();
        player->Keys({"F11"});
        ASSERT_TRUE(WaitUntil([&] { return player->WindowRect().width() > before.width(); }, 10s))
            << "the window did not go full screen";
        const QRect screen = player->WindowRect();
        RunProcess(
            {"xdotool", "mousemove", QString::number(screen.center().x()), QString::number(screen.bottom() - 20)});
        Judge("full screen");
        player->Keys({"F11"});
        EXPECT_TRUE(WaitUntil([&] { return player->WindowRect().width() == before.width(); }, 10s));
    }

    /// A film beside a stream that no decoder takes: the status line's notice of it is longer than the line, and its
    /// name longer than the caption and the play list have room for.
    void JudgeLongNotice()
    {
        const QString film = Fixture("a film whose name runs on far beyond the room that the caption and the play list "
                                     "give it, beside a stream that no decoder takes.mkv",
                                     R"(
            ffmpeg -v error -f lavfi -i color=c=0x28aa3c:s=320x240:r=25:d=30 -f lavfi -i testsrc=s=64x48:r=25:d=30 \
                -map 0 -map 1 -c:v:0 libx264 -pix_fmt yuv420p -c:v:1 huffyuv made.mkv
            LC_ALL=C sed 's/HFYU/QQQQ/g' made.mkv > "$OUT")");
        player->Keys({"ctrl+o"});
        std::this_thread::sleep_for(1s);
        RunProcess({"xdotool", "type", "--delay", "10", film});
        Key("Return");
        const auto scrolling = [](const TracedWidgets& trace) {
            return std::find_if(trace.elements.begin(), trace.elements.end(),
                                [](const TracedElement& e) { return e.name == "CStatusLabel" && e.Is("scrolling"); });
        };
        ASSERT_TRUE(WaitUntil([&] {
            const TracedWidgets now = ReadTracedWidgets(m_tracePath);
            return scrolling(now) != now.elements.end();
        })) << "no notice scrolls on the status line";
        // Paused, so that the time line stands still; the notice stays for its ten seconds.
        player->Keys({"ctrl+space"});
        const TracedWidgets trace = Judge("long notice");
        const auto notice = scrolling(trace);
        ASSERT_NE(notice, trace.elements.end()) << "the notice went before it was judged";
        // It moves on, so that its end shows too: within a rest at one end and a little more.
        const QImage before = player->Screenshot().copy(notice->rect);
        EXPECT_TRUE(WaitUntil([&] { return player->Screenshot().copy(notice->rect) != before; }, 4s))
            << "the long notice stands still";
    }

    std::optional<PlayerProcess> player;
    QStringList m_faults;
    /// The drop-downs opened so far, by name, place and choice, so that a control beside every pane is opened once.
    QSet<QString> m_droppedDown;
    /// Whether the window in front shows colours to choose from, which it is not searched for light patches for.
    bool m_showsColours = false;
    /// The web remote's port; 0 leaves it off.
    int m_webPort = 0;
    int m_judged = 0;
    /// Whether the program's windows other than the main window are judged beside it.
    bool m_judgeOtherWindows = false;
    double m_lowest = 1e9;
    QString m_lowestWhere;
    /// Where the main window shows the picture, on the screen: left out of its search for light patches, since a
    /// disc's menu has light buttons of its own. Empty for a film of one colour.
    QRect m_picture;

    QString m_tracePath;
    /// The film that the player was started with.
    QString m_film;

private:
    QByteArray m_savedTrace;
};

} // namespace

TEST_P(Look, EveryPaneMenuAndDialogReadsAndShowsItsWholeText)
{
    Judge("main window");
    // First, while the toolkit's last folder is still the film's: the panes' folder dialogs move it.
    JudgeFileDialogs();
    JudgeTaskPanes();
    JudgeMusicBox();
    JudgeMenus();
    JudgeMainMenu();
    JudgePlaylistMenus();
    JudgePictureMenuAndOptions();
    JudgeMenuDialogs();
    JudgeCaptionMenu();
    JudgeLongNotice();
    JudgeWebPages();
    JudgeFullScreen();
    ExpectNoFaults();
}

INSTANTIATE_TEST_SUITE_P(Languages, Look, testing::Values(0, 13, 14), LanguageTestName);

namespace {

/// The Filters menu of the playing film, sent by the web remote, and the property sheet of a filter that it lists.
class FilterPropertiesLook : public Look {
protected:
    FilterPropertiesLook() { m_webPort = FreeLocalPort(); }

    /// The kind of the window in front, as the trace last shows it.
    QString FrontKind() const
    {
        const TracedWidgets now = ReadTracedWidgets(m_tracePath);
        return now.Front().empty() ? QString() : now.Window(now.Front().front())->kind;
    }
};

} // namespace

TEST_P(FilterPropertiesLook, EachFilterOpensItsSheetWithThePinsPage)
{
    const QRect window = player->WindowRect();
    RunProcess({"xdotool", "mousemove", QString::number(window.x() + 300), QString::number(window.y() + 300)});
    ChildProcess command({"curl", "--silent", "--max-time", "120",
                          QString("http://127.0.0.1:%1/command.html?wm_command=950").arg(m_webPort)});
    ASSERT_TRUE(WaitUntil([&] { return FrontKind() == "menu"; }, 30s)) << "the Filters menu did not open";
    const TracedWidgets menu = Judge("filters menu");
    // A filter that offers no streams of its own is an item that opens its sheet at once.
    std::optional<TracedElement> plain;
    for (const TracedElement& e : menu.elements)
        if (e.kind == "menuitem" && e.window == menu.Front().front() && !e.Is("submenu") && !plain)
            plain = e;
    ASSERT_TRUE(plain) << menu.raw.toStdString();
    EXPECT_FALSE(plain->Is("disabled")) << plain->text.toStdString();
    ClickElement(*plain);
    ASSERT_TRUE(WaitUntil([&] { return FrontKind() == "dialog"; }, 30s))
        << "no sheet for " << plain->text.toStdString();
    // The audio switcher is named in the interface's language, as the decoders are.
    static const QString kSwitcher[] = {"Audio Switcher", "音频切换器", "音訊切換器"};
    const QString switcher = kSwitcher[GetParam() == 0 ? 0 : GetParam() == 13 ? 1 : 2];
    EXPECT_TRUE(std::any_of(menu.elements.begin(), menu.elements.end(), [&](const TracedElement& e) {
        return e.kind == "menuitem" && e.text == switcher;
    })) << menu.raw.toStdString();
    const TracedWidgets sheet = Judge("filter properties " + plain->text);
    static const QString kPinPage[] = {"Pin Info", "引脚信息", "接腳資訊"};
    const QString pinPage = kPinPage[GetParam() == 0 ? 0 : GetParam() == 13 ? 1 : 2];
    const bool tab = std::any_of(sheet.elements.begin(), sheet.elements.end(),
                                 [&](const TracedElement& e) { return e.kind == "tab" && e.text == pinPage; });
    EXPECT_TRUE(tab) << sheet.raw.toStdString();
    Key("Escape");
    command.Finish(20s);
    ExpectNoFaults();
}

INSTANTIATE_TEST_SUITE_P(Languages, FilterPropertiesLook, testing::Values(0, 13, 14), LanguageTestName);

namespace {

/// The box that a picture subtitles' index of a later version raises as the playing film takes it.
class WrongVobSubVersionLook : public Look {};

} // namespace

TEST_P(WrongVobSubVersionLook, TheBoxOfAnIndexOfAnotherVersionReads)
{
    const QString index = ScratchFile(
        "later version.idx", AsBytes(std::string_view("# VobSub index file, v9 (do not modify this line!)\n")));
    // A second start hands the film over again, with the index as its subtitle, to be opened and not played: the
    // status line's time stands still while the box is judged.
    const ProcessResult handed = RunProcess({"Melodra", "/open", m_film, "/sub", index});
    ASSERT_EQ(handed.exitCode, 0) << handed.errors.constData();
    ASSERT_TRUE(WaitForDialog(30s)) << "no box";
    const TracedWidgets box = Judge("wrong vobsub version box");
    static const QString kText[] = {"Wrong file version!", "文件版本不对！", "檔案版本不對！"};
    const QString text = kText[GetParam() == 0 ? 0 : GetParam() == 13 ? 1 : 2];
    EXPECT_TRUE(std::any_of(box.elements.begin(), box.elements.end(), [&](const TracedElement& e) {
        return e.window == box.Front().front() && e.text == text;
    })) << box.raw.toStdString();
    Key("Escape");
    EXPECT_TRUE(WaitUntil(
        [&] {
            const TracedWidgets now = ReadTracedWidgets(m_tracePath);
            return !now.Front().empty() && now.Window(now.Front().front())->kind != "dialog";
        },
        10s))
        << "the box did not close";
    ExpectNoFaults();
}

INSTANTIATE_TEST_SUITE_P(Languages, WrongVobSubVersionLook, testing::Values(0, 13, 14), LanguageTestName);

namespace {

/// The disc's root menu, blue.
constexpr QRgb kDiscMenuColour = qRgb(0x20, 0x30, 0x80);

/// The bounds of the pixels of that colour.
QRect ColourBox(const QImage& screen, QRgb colour)
{
    QRect box;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            if (IsNear(screen.pixel(x, y), colour, 30))
                box |= QRect(x, y, 1, 1);
    return box;
}

/// A VobSub pair of one box from 0 to 20 s.
QString DiscCaptions()
{
    return VobSubBox("disc captions.idx", QRect(QPoint(200, 450), QPoint(500, 500)), "white", 20);
}

/// The player in DVD mode on the test's disc, its root menu showing, with a VobSub pair loaded beside it: the menus as
/// the disc makes them, the Open DVD folder dialog and the dialog that saves the VobSub pair.
class DiscLook : public Look {
protected:
    QStringList StartArguments(const QString&) const override { return {"/dvd", DiscFolder(), "/sub", DiscCaptions()}; }
    QRgb StartColour() const override { return kDiscMenuColour; }

    /// Sends the command by the web remote and judges the dialog that it opens, then closes it.
    void JudgeCommandDialog(int command, const QString& view)
    {
        ChildProcess sent({"curl", "--silent", "--max-time", "120",
                           QString("http://127.0.0.1:%1/command.html?wm_command=%2").arg(m_webPort).arg(command)});
        const bool opened = WaitForDialog(30s);
        EXPECT_TRUE(opened) << view.toStdString() << " did not open";
        if (opened) {
            const TracedWidgets dialog = Judge(view);
            const TracedWindow* front = dialog.Window(dialog.Front().front());
            EXPECT_TRUE(front && front->kind == "dialog") << view.toStdString();
        }
        Key("Escape");
        sent.Finish(20s);
        std::this_thread::sleep_for(500ms);
    }
};

} // namespace

TEST_P(DiscLook, TheDiscsMenusItsFolderDialogAndTheVobSubSaveDialogRead)
{
    m_picture = ColourBox(player->Screenshot(), kDiscMenuColour);
    ASSERT_FALSE(m_picture.isEmpty()) << "the disc's menu does not show";
    Judge("disc main window");
    JudgeMenus();
    JudgeMainMenu();
    JudgePictureMenu();
    Key("Escape");
    std::this_thread::sleep_for(300ms);
    JudgeCommandDialog(801, "open dvd folder dialog");
    JudgeCommandDialog(810, "save vobsub dialog");
    ExpectNoFaults();
}

INSTANTIATE_TEST_SUITE_P(Languages, DiscLook, testing::Values(0, 13, 14), LanguageTestName);

namespace {

/// The capture panes of a player with a file camera plugged in, whose work folder cannot be written: the camera pane
/// with its effects and the capture bar of the camera that plays; then the screen-capture pane, its frame, the
/// failure of a photo and of a recording that cannot be saved, and the frame given its border back.
class CaptureLook : public Look {
protected:
    CaptureLook() { m_cameras.Plug(0, Stream422(), "Desk Camera"); }

    /// A folder that even its owner cannot write in, and where no file holds anything to list.
    QString ExtraSettings() const override { return "WorkFolder=/proc/self/attr\n"; }

    /// The window of the capture frame, whose caption gives its size.
    std::optional<TracedWindow> CaptureFrame() const
    {
        static const QRegularExpression size(QStringLiteral("\\(\\d+x\\d+\\)"));
        for (const TracedWindow& window : ReadTracedWidgets(m_tracePath).windows)
            if (window.kind == "window" && window.title.contains(size))
                return window;
        return std::nullopt;
    }

    /// Clicks the pane's button of that command and judges the failure box that comes, then closes it.
    void JudgeFailure(const QString& button, const QString& view)
    {
        const auto found = Settled().Named(button);
        ASSERT_EQ(found.size(), 1u) << button.toStdString();
        ClickElement(found.front());
        const bool told = WaitForDialog(20s);
        ASSERT_TRUE(told) << view.toStdString() << ": no failure was shown";
        Judge(view);
        Key("Return");
        std::this_thread::sleep_for(500ms);
    }

    CameraFolder m_cameras;
};

} // namespace

TEST_P(CaptureLook, TheCameraAndScreenCapturePanesReadAndShowTheirFailures)
{
    OpenTaskGroups();
    // The camera pane, behind the task list's first entry, opens the camera: the capture bar shows beside the picture.
    ASSERT_TRUE(ShowPaneWith("cameraApply"));
    const QString filmTitle = player->WindowTitle();
    ClickElement(Settled().Named("cameraApply").front());
    // The caption names the camera's live picture.
    ASSERT_TRUE(WaitUntil([&] { return player->WindowTitle() != filmTitle; }, 30s)) << "the camera did not open";
    ExpandPaneGroups();
    Judge("camera pane");
    // Its effects stand at the grid's foot.
    // Its effects stand at the grid's foot: the wheel over the captions' column, which no control takes, scrolls to
    // them.
    const TracedElement apply = Settled().Named("cameraApply").front();
    RunProcess({"xdotool", "mousemove", QString::number(apply.rect.left() - 100 + 30),
                QString::number(apply.rect.top() - 150)});
    RunProcess({"xdotool", "click", "--repeat", "30", "--delay", "30", "5"});
    ExpandPaneGroups();
    RunProcess({"xdotool", "click", "--repeat", "30", "--delay", "30", "5"});
    const TracedWidgets effects = Judge("camera pane effects");
    EXPECT_FALSE(effects.Named("cameraEffectList").empty()) << "the effect list shows no effects";

    // The screen-capture pane. Opening its frame closes the camera.
    ASSERT_TRUE(ShowPaneWith("screen33341"));
    ExpandPaneGroups();
    Judge("screen capture pane");
    ClickElement(Settled().Named("screen33341").front());
    ASSERT_TRUE(WaitUntil([&] { return CaptureFrame().has_value(); }, 20s)) << "the capture frame did not open";
    m_judgeOtherWindows = true;
    Judge("screen capture frame");
    const QString caption = CaptureFrame()->title;
    JudgeFailure("screen33345", "screen capture photo failure");
    JudgeFailure("screen33347", "screen capture recording failure");
    // The start failed: the frame has its size in its caption again, and its border.
    ASSERT_TRUE(WaitUntil([&] { return CaptureFrame() && CaptureFrame()->title == caption; }, 10s))
        << "the frame's caption did not come back";
    Judge("screen capture frame after the failure");
    m_judgeOtherWindows = false;
    ExpectNoFaults();
}

INSTANTIATE_TEST_SUITE_P(Languages, CaptureLook, testing::Values(0, 13, 14), LanguageTestName);

namespace {

/// The screen-capture pane on a screen that cannot be grabbed, one of 16 bits a pixel.
class UngrabbableScreenLook : public Look {
protected:
    int ScreenDepth() const override { return 16; }
};

} // namespace

TEST_P(UngrabbableScreenLook, TheScreenCapturePaneSaysSoAndCannotStart)
{
    OpenTaskGroups();
    ASSERT_TRUE(ShowPaneWith("screen33341")) << "no pane has the screen capture's start";
    // As it first shows: why Start cannot be pressed stands in view, in each language the "X" display's name.
    const TracedWidgets pane = Judge("screen capture pane without a display");
    EXPECT_TRUE(pane.Named("screen33341").front().Is("disabled")) << "Start Capture can be pressed";
    EXPECT_TRUE(std::any_of(pane.elements.begin(), pane.elements.end(), [](const TracedElement& e) {
        return e.text.contains("X ");
    })) << "the pane does not say why";
    ExpectNoFaults();
}

INSTANTIATE_TEST_SUITE_P(Languages, UngrabbableScreenLook, testing::Values(0, 13, 14), LanguageTestName);

namespace {

/// The player with its web remote on, from which the converter opens.
class ConverterLook : public Look {
protected:
    ConverterLook() { m_webPort = FreeLocalPort(); }

    /// The elements of that kind in the windows in front, in the trace's order.
    static std::vector<TracedElement> InFront(const TracedWidgets& trace, const QString& kind)
    {
        const std::vector<int> front = trace.Front();
        std::vector<TracedElement> found;
        for (const TracedElement& e : trace.elements)
            if (e.kind == kind && std::find(front.begin(), front.end(), e.window) != front.end())
                found.push_back(e);
        return found;
    }
    static std::optional<TracedElement> Find(const TracedWidgets& trace, const QString& name, const QString& text = {})
    {
        for (const TracedElement& e : trace.elements)
            if ((name.isEmpty() || e.name == name) && (text.isEmpty() || e.text == text))
                return e;
        return std::nullopt;
    }
    /// The converter's window in the trace, when it shows.
    static const TracedWindow* Converter(const TracedWidgets& trace)
    {
        for (const TracedWindow& window : trace.windows)
            if (window.kind == "dialog" && window.title.startsWith(m_caption))
                return &window;
        return nullptr;
    }

    /// The window in front, as the trace last shows it.
    QRect FrontRect() const
    {
        const TracedWidgets now = ReadTracedWidgets(m_tracePath);
        return now.Front().empty() ? QRect() : now.Window(now.Front().front())->rect;
    }
    /// Waits until a window of the converter's own (a menu, a dialog, a message) stands in front of it, or until the
    /// converter stands in front again. `kind` asks for a window of that kind.
    bool WaitForOther(bool other, const QString& kind = {}) const
    {
        return WaitUntil(
            [&] {
                const TracedWidgets now = ReadTracedWidgets(m_tracePath);
                if (now.Front().empty())
                    return false;
                const TracedWindow& front = *now.Window(now.Front().front());
                return (front.rect.size() != m_converterSize) == other && (kind.isEmpty() || front.kind == kind);
            },
            30s);
    }
    /// Chooses the menu's item at that place, counted from 0.
    void ChooseMenuItem(size_t index)
    {
        ASSERT_TRUE(WaitUntil(
            [&] {
                const TracedWidgets now = ReadTracedWidgets(m_tracePath);
                return std::any_of(now.windows.begin(), now.windows.end(),
                                   [](const TracedWindow& w) { return w.kind == "menu"; });
            },
            30s))
            << "no menu came";
        const auto items = InFront(Settled(), "menuitem");
        ASSERT_GT(items.size(), index);
        ClickElement(items[index]);
    }
    /// Types a name into the file dialog once it is in front, and waits for it to go.
    void ChooseFile(const QString& path)
    {
        ASSERT_TRUE(WaitForOther(true, "dialog")) << "no file dialog came";
        Settled();
        const QRect dialog = FrontRect();
        RunProcess({"xdotool", "type", "--delay", "10", path});
        Key("Return");
        ASSERT_TRUE(WaitUntil([&] { return FrontRect() != dialog; }, 30s)) << "the file dialog stayed";
    }
    /// Judges the editor or message that opens in front of the converter, then leaves it with that key.
    void JudgeOther(const QString& view, const QString& leave = "Escape")
    {
        ASSERT_TRUE(WaitForOther(true, "dialog")) << view.toStdString() << " did not open";
        Judge(view);
        Key(leave);
        ASSERT_TRUE(WaitForOther(false)) << view.toStdString() << " did not close";
    }
    void TypeOutputName(const QString& path)
    {
        const auto edit = Find(Settled(), "convertOutput");
        ASSERT_TRUE(edit);
        ClickElement(*edit);
        Key("ctrl+a");
        RunProcess({"xdotool", "type", "--delay", "10", path});
    }

    static inline QString m_caption;
    QSize m_converterSize;
};

} // namespace

TEST_P(ConverterLook, WritesTheStreamsAskedForAndItsDialogsRead)
{
    const QString first = FfmpegFixture("convert first.mp4", "-f lavfi -i testsrc=s=320x240:r=25:d=3 -f lavfi -i "
                                                             "sine=f=440:d=3 -c:v libx264 -pix_fmt yuv420p -c:a aac");
    const QString second = FfmpegFixture("convert second.mkv", "-f lavfi -i testsrc2=s=320x240:r=25:d=3 -f lavfi -i "
                                                               "sine=f=880:d=3 -c:v mpeg4 -c:a ac3");
    const QString output = ScratchPath(LanguageName(GetParam()) + " converted.dsm");
    QFile::remove(output);
    ChildProcess command({"curl", "--silent", "--max-time", "200",
                          QString("http://127.0.0.1:%1/command.html?wm_command=815").arg(m_webPort)});
    std::this_thread::sleep_for(1s);
    TracedWidgets trace = Judge("converter");
    ASSERT_FALSE(trace.Front().empty());
    m_caption = trace.Window(trace.Front().front())->title;
    const QRect window = trace.Window(trace.Front().front())->rect;
    m_converterSize = window.size();
    ASSERT_TRUE(Converter(trace)) << "the converter did not open";

    // Two files from the background menu, where the tree is empty.
    const QPoint empty = window.topLeft() + QPoint(window.width() / 2, window.height() * 2 / 3);
    for (const QString& file : {first, second}) {
        ClickAt(empty, 3);
        ASSERT_TRUE(WaitForOther(true, "menu"));
        if (file == first)
            Judge("converter menu");
        ChooseMenuItem(0);
        ASSERT_TRUE(WaitForOther(true, "dialog"));
        if (file == first)
            Judge("converter add file");
        ChooseFile(file);
    }
    trace = Judge("converter with two files");
    const auto firstRow = Find(trace, "convertTree", QFileInfo(first).fileName());
    const auto secondRow = Find(trace, "convertTree", QFileInfo(second).fileName());
    ASSERT_TRUE(firstRow && secondRow) << trace.raw.toStdString();
    // Each file: its two streams, its resources and its chapters.
    const int rowHeight = (secondRow->rect.y() - firstRow->rect.y()) / 5;
    const auto row = [&](const TracedElement& file, int n) {
        return QPoint(file.rect.x() + 80, file.rect.center().y() + n * rowHeight);
    };

    // The second file's sound is left out.
    ClickAt(row(*secondRow, 2), 3);
    ASSERT_TRUE(WaitForOther(true, "menu"));
    Judge("stream menu");
    ChooseMenuItem(0);
    ASSERT_TRUE(WaitForOther(false));

    // The editors, each left with Escape.
    ClickAt(row(*firstRow, 1), 1);
    RunProcess({"xdotool", "click", "--repeat", "2", "--delay", "80", "1"});
    JudgeOther("stream properties");
    ClickAt(empty, 3);
    ChooseMenuItem(1);
    JudgeOther("file properties");
    ClickAt(row(*firstRow, 3), 3);
    ASSERT_TRUE(WaitForOther(true, "menu"));
    Judge("resources menu");
    ChooseMenuItem(0);
    ChooseFile(first);
    JudgeOther("resource editor");
    ClickAt(row(*firstRow, 4), 3);
    ChooseMenuItem(0);
    JudgeOther("chapter editor");

    TypeOutputName(output);
    ClickElement(*Find(Settled(), "convertStart"));
    ASSERT_TRUE(WaitUntil(
        [&] {
            const TracedWidgets now = ReadTracedWidgets(m_tracePath);
            const auto start = Find(now, "convertStart");
            return Converter(now) && Converter(now)->title == m_caption && start && !start->Is("disabled") &&
                   QFileInfo(output).size() > 0;
        },
        60s))
        << "the conversion did not end";
    // The film's streams and the second file's picture, packet for packet as ffmpeg reads them from the sources.
    const QString dump = ScratchPath(LanguageName(GetParam()) + " converted streams");
    const ProcessResult read = RunProcess({"graph-probe", output, "packets", "--dump", dump});
    ASSERT_EQ(read.exitCode, 0) << read.errors.toStdString();
    EXPECT_THAT(QDir(dump).entryList(QDir::Files), testing::ElementsAre("audio0", "video0", "video1"));
    const std::pair<const char*, std::pair<QString, int>> streams[] = {
        {"video0", {first, 0}}, {"audio0", {first, 1}}, {"video1", {second, 0}}};
    for (const auto& [name, source] : streams) {
        QFile file(QDir(dump).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        EXPECT_TRUE(
            file.readAll() ==
            FfmpegOutput(QString("-i %1 -map 0:%2 -c copy -f data").arg(Quoted(source.first)).arg(source.second)))
            << name;
    }

    // A file that is there is replaced only when the user says so, and a source never.
    const auto contents = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray written = contents(output);
    const QByteArray sourceBytes = contents(first);
    const auto refused = [&](const QString& name, const QString& view) {
        TypeOutputName(name);
        ClickElement(*Find(Settled(), "convertStart"));
        WaitForOther(true, "dialog");
        const TracedWidgets asked = Judge(view);
        const bool inFront =
            !asked.Front().empty() && asked.Window(asked.Front().front())->rect.size() != window.size();
        Key("Escape");
        // Declined, the converter stands in front again, without a further message.
        const TracedWidgets after = Settled();
        return inFront && !after.Front().empty() && after.Window(after.Front().front())->rect.size() == window.size();
    };
    EXPECT_TRUE(refused(output, "converter replace question")) << "no question came";
    EXPECT_TRUE(refused(first, "converter source refused")) << "no refusal came";
    QFile again(output);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_TRUE(again.readAll() == written);
    QFile source(first);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    EXPECT_TRUE(source.readAll() == sourceBytes) << "the source was written over";

    // An output that cannot be written ends in the converter's message.
    TypeOutputName("/proc/converted.dsm");
    ClickElement(*Find(Settled(), "convertStart"));
    WaitForOther(true, "dialog");
    trace = Judge("converter failure");
    ASSERT_FALSE(trace.Front().empty());
    EXPECT_EQ(trace.Window(trace.Front().front())->kind, "dialog");
    // The message bears the converter's title, in a window of its own.
    EXPECT_NE(trace.Window(trace.Front().front())->rect.size(), window.size()) << "no message came";
    Key("Return");
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(m_faults.isEmpty()) << m_faults.join('\n').toStdString();
    RunProcess({"xdotool", "key", "--clearmodifiers", "alt+F4"});
    command.Finish(20s);
}

INSTANTIATE_TEST_SUITE_P(Languages, ConverterLook, testing::Values(0, 13, 14), LanguageTestName);

namespace {

/// The converter of a player that may write no file of more than 16 KiB, and is not killed for trying: a disk that
/// fills up while it writes.
class ConverterUnderFileLimit : public ConverterLook {
protected:
    void RestartUnderLimit()
    {
        // Only the player is limited, once it runs: the X and sound servers size their shared memory as files.
        player->Close();
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        player.emplace(QStringList{});
        std::signal(SIGXFSZ, oldHandler);
        player->WaitForWindow();
        rlimit limited{};
        getrlimit(RLIMIT_FSIZE, &limited);
        limited.rlim_cur = kFileLimit;
        ASSERT_EQ(prlimit(player->Id(), RLIMIT_FSIZE, &limited, nullptr), 0);
    }
    static constexpr rlim_t kFileLimit = 16 * 1024;
};

} // namespace

TEST_P(ConverterUnderFileLimit, AWriteThatFailsPartWayEndsInTheMessage)
{
    const QString film = FfmpegFixture("convert first.mp4", "-f lavfi -i testsrc=s=320x240:r=25:d=3 -f lavfi -i "
                                                            "sine=f=440:d=3 -c:v libx264 -pix_fmt yuv420p -c:a aac");
    const QString output = ScratchPath("cut converted.dsm");
    QFile::remove(output);
    RestartUnderLimit();
    ChildProcess command({"curl", "--silent", "--max-time", "100",
                          QString("http://127.0.0.1:%1/command.html?wm_command=815").arg(m_webPort)});
    std::this_thread::sleep_for(1s);
    TracedWidgets trace = Settled();
    ASSERT_FALSE(trace.Front().empty());
    m_caption = trace.Window(trace.Front().front())->title;
    const QRect window = trace.Window(trace.Front().front())->rect;
    m_converterSize = window.size();
    ClickAt(window.topLeft() + QPoint(window.width() / 2, window.height() * 2 / 3), 3);
    ChooseMenuItem(0);
    ChooseFile(film);
    TypeOutputName(output);
    ClickElement(*Find(Settled(), "convertStart"));
    ASSERT_TRUE(WaitUntil(
        [&] {
            const TracedWidgets now = ReadTracedWidgets(m_tracePath);
            return !now.Front().empty() && now.Window(now.Front().front())->rect.size() != window.size();
        },
        30s))
        << "no message came";
    trace = Judge("converter write failure");
    const bool told = std::any_of(trace.elements.begin(), trace.elements.end(), [](const TracedElement& e) {
        return e.kind == "label" && e.text.contains("Could not complete conversion");
    });
    EXPECT_TRUE(told) << trace.raw.toStdString();
    EXPECT_LE(QFileInfo(output).size(), qint64(kFileLimit));
    Key("Return");
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(m_faults.isEmpty()) << m_faults.join('\n').toStdString();
    RunProcess({"xdotool", "key", "--clearmodifiers", "alt+F4"});
    command.Finish(20s);
}

INSTANTIATE_TEST_SUITE_P(English, ConverterUnderFileLimit, testing::Values(0));
