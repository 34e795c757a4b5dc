#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>

#include <optional>

/// Gives the test program an application object of the kind `App` (QGuiApplication, QApplication) on Qt's
/// offscreen platform, for the whole run: `testing::AddGlobalTestEnvironment(new OffscreenApplication<App>)`.
template <class App>
class OffscreenApplication : public testing::Environment {
    void SetUp() override
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        m_application.emplace(m_argc, m_argv);
    }
    void TearDown() override { m_application.reset(); }

    char m_name[6] = "tests";
    int m_argc = 1;
    char* m_argv[2] = {m_name, nullptr};
    std::optional<App> m_application;
};

/// Makes an application object of the kind `App` on Qt's offscreen platform for the rest of the run, unless there is
/// one already: for a suite whose program may have made it.
template <class App>
void EnsureOffscreenApplication()
{
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    new App(argc, argv);
}

/// A test's own application object of the kind `App` on Qt's offscreen platform, without a session bus (the toolkit's
/// accessibility would wait for one): as a fixture's first member, made before the widgets that follow it and gone
/// after them. `name` is the program's name, as its first argument.
template <class App>
class OwnOffscreenApplication {
public:
    explicit OwnOffscreenApplication(const char* name = "tests")
        : m_name(name), m_argv{m_name.data(), nullptr}, m_application(Prepared(m_argc), m_argv)
    {}

private:
    static int& Prepared(int& argc)
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        return argc;
    }

    QByteArray m_name;
    int m_argc = 1;
    char* m_argv[2];
    App m_application;
};
