#pragma once

// Keeping the screen saver and the display's power saving away while a film plays.

#include <QDBusConnection>
#include <QObject>
#include <QTimer>

#include <optional>

/// Holds the desktop's screen saver off. The session's screen-saver service (org.freedesktop.ScreenSaver on the
/// session bus, which the desktops also take as a hold on idle suspend) keeps an inhibition for as long as it is held.
/// Where no such service answers, the X server's idle count is restarted every half minute instead, which keeps both
/// its screen saver and its display power saving from starting.
///
/// UI thread only. The calls to the service do not wait for its answers; one that comes after the inhibitor has gone
/// is given back then.
class IdleInhibitor : public QObject {
    Q_OBJECT
public:
    enum class Means {
        None,          ///< Not held.
        Pending,       ///< Asked the service, no answer yet.
        SessionBus,    ///< The service keeps an inhibition.
        IdleCountReset ///< The X server's idle count is restarted.
    };

    /// `bus` is the session bus in the program; tests give their own.
    explicit IdleInhibitor(const QString& applicationName, QDBusConnection bus = QDBusConnection::sessionBus(),
                           QObject* parent = nullptr);
    /// Releases what is held.
    ~IdleInhibitor() override;

    /// Holds the screen saver off, or lets it come again. Holding twice holds once.
    void SetInhibited(bool inhibited);
    bool IsInhibited() const { return m_wanted; }
    Means ActiveMeans() const { return m_means; }

    /// How often the idle count is restarted where the service is missing.
    static constexpr int kIdleResetIntervalMs = 30'000;

private:
    void Inhibit();
    void Release();
    void OnInhibitAnswer(std::optional<uint32_t> cookie);
    void StartIdleCountReset();
    static void GiveBack(QDBusConnection& bus, uint32_t cookie);

    QString m_applicationName;
    QDBusConnection m_bus;
    QTimer m_idleReset;
    bool m_wanted = false;
    Means m_means = Means::None;
    uint32_t m_cookie = 0;
    /// Counts the requests, so that the answer to one that was released meanwhile is given back.
    uint64_t m_request = 0;
};

/// Restarts the X server's idle count once: the screen saver and display power saving count from now. False without
/// an X display.
bool ResetDisplayIdleCount();
