#include "platform/desktop/PowerActions.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <mutex>

namespace {

constexpr QLatin1StringView kLogin1{"org.freedesktop.login1"};
constexpr QLatin1StringView kManagerPath{"/org/freedesktop/login1"};
constexpr QLatin1StringView kManager{"org.freedesktop.login1.Manager"};
/// The session of the caller, which logind resolves itself.
constexpr QLatin1StringView kOwnSessionPath{"/org/freedesktop/login1/session/auto"};
constexpr QLatin1StringView kSession{"org.freedesktop.login1.Session"};
constexpr int kAnswerTimeoutMs = 10'000;

HRESULT CallSystemBus(const SystemBusCall& call)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return E_FAIL;
    QDBusMessage message = QDBusMessage::createMethodCall(call.service, call.path, call.interface, call.method);
    message.setArguments(call.arguments);
    const QDBusMessage answer = bus.call(message, QDBus::Block, kAnswerTimeoutMs);
    if (answer.type() != QDBusMessage::ReplyMessage)
        return answer.errorName() == QLatin1String("org.freedesktop.DBus.Error.AccessDenied") ? E_ACCESSDENIED : E_FAIL;
    return S_OK;
}

std::mutex g_callerMutex;
SystemBusCaller g_caller; ///< Under the mutex; empty for the real bus.

} // namespace

SystemBusCall LoginManagerCall(PowerAction action)
{
    // "interactive" false: the login manager asks nobody for a password or a confirmation.
    const QVariantList notInteractive{false};
    switch (action) {
    case PowerAction::Suspend:
        return {kLogin1, kManagerPath, kManager, QStringLiteral("Suspend"), notInteractive};
    case PowerAction::Hibernate:
        return {kLogin1, kManagerPath, kManager, QStringLiteral("Hibernate"), notInteractive};
    case PowerAction::PowerOff:
        return {kLogin1, kManagerPath, kManager, QStringLiteral("PowerOff"), notInteractive};
    case PowerAction::LogOff:
        break;
    }
    return {kLogin1, kOwnSessionPath, kSession, QStringLiteral("Terminate"), {}};
}

void SetSystemBusCaller(SystemBusCaller caller)
{
    std::lock_guard lock(g_callerMutex);
    g_caller = std::move(caller);
}

HRESULT RunPowerAction(PowerAction action)
{
    SystemBusCaller caller;
    {
        std::lock_guard lock(g_callerMutex);
        caller = g_caller;
    }
    const SystemBusCall call = LoginManagerCall(action);
    return caller ? caller(call) : CallSystemBus(call);
}
