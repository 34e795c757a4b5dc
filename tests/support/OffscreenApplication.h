#pragma once

#include <gtest/gtest.h>

#include <QByteArray>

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
