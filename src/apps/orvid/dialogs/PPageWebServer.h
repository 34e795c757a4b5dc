#pragma once

#include "apps/orvid/dialogs/PPageSheet.h"

#include <functional>

class CIntEdit;
class CStaticLink;
class QCheckBox;
class QLineEdit;
class QPushButton;

/// What the web interface's page asks of the running player.
struct WebServerControl {
    std::function<void(int port)> start; ///< Does nothing while a server runs.
    std::function<void()> stop;
};

/// The built-in web server: whether and where it listens, its pages' folder, default pages and CGI handlers.
class CPPageWebServer : public CPPageBase {
    Q_OBJECT

public:
    /// Without a control the page only stores the settings.
    explicit CPPageWebServer(WebServerControl control = {});
    void OnInitDialog() override;
    /// Refuses a port outside 1 to 65535; restarts the server when its port, root or handlers changed.
    bool OnApply() override;

    /// The stored root for the box and the text: a root containing '*' is off, and shows without its leading '*'.
    static QString RootOf(bool enabled, const QString& shown);
    /// Writes the built-in pages into `folder`; the text that says which files could not be written, or empty.
    static QString Deploy(const QString& folder);
    CStaticLink& Link() const { return *m_link; }

private:
    std::optional<int> ReadPort(bool tell);
    void UpdateEnabled();

    WebServerControl m_control;
    QCheckBox *m_enable, *m_compression, *m_localOnly, *m_debug, *m_serveFrom;
    CIntEdit* m_port;
    CStaticLink* m_link;
    QLineEdit *m_root, *m_defIndex, *m_cgi;
    QPushButton* m_browse;
};
