#pragma once

// The main window. Its operations are kept in one source file for each topic: MainFrame.cpp (creation and layout),
// MainFrameOpen.cpp (opening and closing media).

#include "engine/GraphBuilder2.h"

#include <QMainWindow>

class CMainFrame : public QMainWindow {
    Q_OBJECT

public:
    CMainFrame();
    ~CMainFrame() override;

    void OpenFile(const QString& path);
    void CloseMedia();

private:
    QWidget* m_wndView = nullptr;
    ComPtr<IGraphBuilder2> m_graph;
};
