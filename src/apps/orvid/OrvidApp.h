#pragma once

#include <QApplication>

class CMainFrame;

/// The program: starts the engine, makes the main window and runs until it closes.
class COrvidApp : public QApplication {
    Q_OBJECT

public:
    COrvidApp(int& argc, char** argv);
    ~COrvidApp() override;

    /// The exit code.
    int Run();

    static COrvidApp* Instance();
    CMainFrame* MainFrame() const { return m_frame; }

private:
    CMainFrame* m_frame = nullptr;
};
