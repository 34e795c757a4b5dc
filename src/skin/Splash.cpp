/*
 * Runs the start-up picture from fade-in to deletion. `ShowSplash` makes the window and keeps it
 * in a single slot, which `HideSplash` empties as it starts the fade-out; the window closes, and
 * so deletes itself, when that fade ends. The fades are timer-driven and advance only while events
 * are processed.
 */
#include "skin/Splash.h"

#include "skin/SkinTexts.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QVariantAnimation>

namespace {

constexpr int kFadeMilliseconds = 250;

// The guarded pointer turns null by itself if the window is deleted some other way, so the slot
// never points at a dead splash.
QPointer<CSplashScreenEx>& SplashSlot()
{
    static QPointer<CSplashScreenEx> splash;
    return splash;
}

} // namespace

CSplashScreenEx::CSplashScreenEx(const QImage& picture, QColor transparent)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint), m_picture(picture)
{
    // A title of its own, so that nothing takes the splash for the main window.
    setWindowTitle(Tr(kStartingText));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(picture.size());
    // The mask compares whole pixels exactly, so the picture first goes to opaque 32-bit colours,
    // the form that `rgb()` gives. A shade merely close to the transparent colour stays visible.
    const QImage key = picture.convertToFormat(QImage::Format_RGB32);
    const QBitmap cut = QBitmap::fromImage(key.createMaskFromColor(transparent.rgb(), Qt::MaskInColor));
    if (!picture.isNull())
        setMask(cut);
    // Centring uses the window's own size, so it comes after `setFixedSize`.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void CSplashScreenEx::SetProgress(int percent)
{
    m_progress = std::clamp(percent, 0, 100);
    update();
}

void CSplashScreenEx::Fade(double from, double to, std::function<void()> done)
{
    auto* fade = new QVariantAnimation(this);
    fade->setStartValue(from);
    fade->setEndValue(to);
    fade->setDuration(kFadeMilliseconds);
    connect(fade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setWindowOpacity(value.toDouble()); });
    // With the window as context, `done` is not called once the window is gone; the animation is
    // its child and goes with it.
    connect(fade, &QVariantAnimation::finished, this, std::move(done));
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void CSplashScreenEx::Show()
{
    setWindowOpacity(0);
    show();
    Fade(0, 1, [] {});
}

void CSplashScreenEx::Hide()
{
    Fade(windowOpacity(), 0, [this] { close(); });
}

void CSplashScreenEx::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, m_picture);
    if (!m_textRect.isEmpty() && !m_text.isEmpty()) {
        painter.setPen(Qt::white);
        painter.drawText(m_textRect, Qt::AlignCenter | Qt::TextSingleLine, m_text);
    }
    if (!m_progressRect.isEmpty())
        painter.fillRect(QRect(m_progressRect.topLeft(),
                               QSize(m_progressRect.width() * m_progress / 100, std::max(m_progressRect.height(), 1))),
                         QColor(255, 255, 255, 200));
}

void ShowSplash(const QImage& picture, const QString& text)
{
    if (SplashSlot() || picture.isNull())
        return;
    auto* splash = new CSplashScreenEx(picture);
    splash->SetText(text);
    // Both corners belong to the rectangle, so the line is 236 wide and 1 high.
    splash->SetProgressRect(QRect(QPoint(2, 178), QPoint(237, 178)));
    splash->SetProgress(0);
    SplashSlot() = splash;
    splash->Show();
    // Paint it now: the program's start keeps the event loop busy for a while.
    QCoreApplication::processEvents();
}

void HideSplash()
{
    if (CSplashScreenEx* splash = SplashSlot()) {
        splash->SetProgress(100);
        splash->Hide();
        SplashSlot() = nullptr;
    }
}
