#pragma once

// What the system does at the user's request once playback ends: suspend, hibernate, power off or log the user off,
// asked of the login manager (logind) on the system bus.

#include "platform/base/Result.h"

#include <QString>
#include <QVariantList>

#include <functional>

enum class PowerAction { Suspend, Hibernate, PowerOff, LogOff };

/// One method call on the system bus.
struct SystemBusCall {
    QString service;
    QString path;
    QString interface;
    QString method;
    QVariantList arguments;

    bool operator==(const SystemBusCall&) const = default;
};

/// The login manager's call for an action. Each runs without asking the user again, as the request was made before
/// playback ended; log-off ends the session this process belongs to.
SystemBusCall LoginManagerCall(PowerAction action);

/// Makes a call on the system bus and waits for its answer; S_OK when the call was taken.
using SystemBusCaller = std::function<HRESULT(const SystemBusCall&)>;

/// Replaces the caller of the system bus, for a test that must not power the machine off. An empty one puts the real
/// bus back.
void SetSystemBusCaller(SystemBusCaller caller);

/// Asks the login manager for the action. A failure (no system bus, no login manager, the action refused) is
/// returned.
HRESULT RunPowerAction(PowerAction action);
