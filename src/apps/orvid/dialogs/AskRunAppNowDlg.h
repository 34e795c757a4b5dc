#pragma once

#include "platform/ui/LanguageTexts.h"

#include <QDialog>
#include <QTimer>

class QCheckBox;
class QPushButton;

/// Asks whether the program should open now that another program has opened the virtual camera. Yes is chosen when
/// its ten-second countdown runs out.
class AskRunAppNowDlg : public QDialog {
    Q_OBJECT

public:
    explicit AskRunAppNowDlg(QWidget* parent = nullptr);

    /// "Use the same operation, do not ask again."
    bool DoNotAskAgain() const;

private:
    void OnTick();
    /// Yes, with the seconds left while it counts down.
    void ShowCountdown();

    static constexpr int kCountdownSeconds = 10;
    int m_remaining = kCountdownSeconds;
    QPushButton* m_yes;
    QCheckBox* m_doNotAsk;
    QString m_yesCaption;
    QTimer m_timer;
    LanguageTexts m_texts{*this};
};
