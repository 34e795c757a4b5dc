#include "platform/desktop/IdleInhibit.h"

#include "platform/desktop/X11Display.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

#include <xcb/xcb.h>

namespace {

constexpr QLatin1StringView kService{"org.freedesktop.ScreenSaver"};
constexpr QLatin1StringView kPath{"/org/freedesktop/ScreenSaver"};
constexpr QLatin1StringView kInterface{"org.freedesktop.ScreenSaver"};
constexpr QLatin1StringView kReason{"Playing a film"};
/// An answer later than this counts as none: the idle count is restarted instead.
constexpr int kAnswerTimeoutMs = 3000;

} // namespace

bool ResetDisplayIdleCount()
{
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return false;
    // Forcing the screen saver to "reset" is what the X server does on user input.
    xcb_force_screen_saver(connection, XCB_SCREEN_SAVER_RESET);
    xcb_flush(connection);
    return true;
}

IdleInhibitor::IdleInhibitor(const QString& applicationName, QDBusConnection bus, QObject* parent)
    : QObject(parent), m_applicationName(applicationName), m_bus(std::move(bus))
{
    m_idleReset.setInterval(kIdleResetIntervalMs);
    connect(&m_idleReset, &QTimer::timeout, this, [] { ResetDisplayIdleCount(); });
}

IdleInhibitor::~IdleInhibitor()
{
    // An answer still on its way is given back when it comes (see `Inhibit`).
    SetInhibited(false);
}

void IdleInhibitor::GiveBack(QDBusConnection& bus, uint32_t cookie)
{
    QDBusMessage release = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
    release << cookie;
    bus.call(release, QDBus::NoBlock);
}

void IdleInhibitor::SetInhibited(bool inhibited)
{
    if (inhibited == m_wanted)
        return;
    m_wanted = inhibited;
    if (inhibited)
        Inhibit();
    else
        Release();
}

void IdleInhibitor::Inhibit()
{
    if (!m_bus.isConnected()) {
        StartIdleCountReset();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call << m_applicationName << QString(kReason);
    m_means = Means::Pending;
    const uint64_t request = ++m_request;
    // The answer may come after this object is gone, and must then be given back: the watcher lives on its own.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kAnswerTimeoutMs));
    connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
            [self = QPointer(this), bus = m_bus, request](QDBusPendingCallWatcher* answer) mutable {
                answer->deleteLater();
                const QDBusPendingReply<uint32_t> reply = *answer;
                const std::optional<uint32_t> cookie = reply.isError() ? std::nullopt : std::optional(reply.value());
                if (self && request == self->m_request)
                    self->OnInhibitAnswer(cookie);
                else if (cookie)
                    GiveBack(bus, *cookie); // released before the service answered
            });
}

void IdleInhibitor::OnInhibitAnswer(std::optional<uint32_t> cookie)
{
    if (!cookie) {
        StartIdleCountReset();
        return;
    }
    m_cookie = *cookie;
    m_means = Means::SessionBus;
}

void IdleInhibitor::StartIdleCountReset()
{
    m_means = Means::IdleCountReset;
    ResetDisplayIdleCount();
    m_idleReset.start();
}

void IdleInhibitor::Release()
{
    ++m_request;
    m_idleReset.stop();
    if (m_means == Means::SessionBus)
        GiveBack(m_bus, m_cookie);
    m_means = Means::None;
}
