#pragma once

#include "support/XServer.h"

#include <QApplication>
#include <QByteArray>

/// The toolkit's application on an X server of its own, as the main window's tests need it.
class WindowApplication {
public:
    explicit WindowApplication(int width = 1366, int height = 768, int screens = 1) : display(width, height, screens) {}

    XServer display;

private:
    /// Without a session bus, the toolkit's accessibility would wait for one.
    const bool m_noBus = qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    int m_argc = 1;
    char m_name[8] = "Melodra";
    char* m_argv[2] = {m_name, nullptr};

public:
    QApplication application{m_argc, m_argv};
};
