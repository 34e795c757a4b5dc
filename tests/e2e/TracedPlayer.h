#pragma once

// The real program started with its widget trace in a file of its own, for tests that find and click its controls
// by what the trace says of them.

#include "Player.h"
#include "support/Fixtures.h"
#include "support/TracedWidgets.h"

#include <QFile>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

class TracedPlayerTest : public testing::Test {
protected:
    /// Starts the program with its trace in the scratch file `traceName`, once its window has settled.
    void StartTraced(const QString& traceName)
    {
        m_trace = ScratchPath(traceName);
        QFile::remove(m_trace);
        m_savedTrace = qgetenv("MELODRA_WIDGET_TRACE");
        qputenv("MELODRA_WIDGET_TRACE", m_trace.toUtf8());
        player.emplace();
        player->WaitForWindow();
        // The trace follows the window to where the window manager puts it.
        std::this_thread::sleep_for(std::chrono::seconds(3));
    }

    void TearDown() override
    {
        if (player)
            player->Close();
        qputenv("MELODRA_WIDGET_TRACE", m_savedTrace);
    }

    bool Click(const QString& name, const QString& text = {}, int clicks = 1)
    {
        return ClickTraced(m_trace, name, text, clicks);
    }

    std::optional<PlayerProcess> player;
    QString m_trace;
    QByteArray m_savedTrace;
};
