#pragma once

// The keyboard's media keys for the whole desktop, whichever program has the focus: grabbed on the X server's root
// window, without modifiers (the lock keys do not count).

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <vector>

/// A media key and the number it is reported by: the application command that it stands for.
struct MediaHotKey {
    uint32_t keysym; ///< The X keysym.
    int id;
};

/// Play/pause 14, stop 13, next 11, previous 12, volume up 10, volume down 9, mute 8, grabbed in this order.
extern const MediaHotKey kMediaHotKeys[7];

/// UI thread only.
class GlobalMediaKeys : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit GlobalMediaKeys(QObject* parent = nullptr);
    ~GlobalMediaKeys() override;

    /// Grabs each key of `kMediaHotKeys` that this keyboard has and no other program holds; those that fail are left
    /// out. Returns how many of the keys were taken; 0 without an X display.
    int Register();
    void Unregister();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

Q_SIGNALS:
    /// A grabbed key was pressed.
    void HotKeyPressed(int id);

private:
    struct Grab {
        uint8_t keycode;
        int id;
    };
    std::vector<Grab> m_grabs;
};
