#pragma once

#include "platform/ui/LanguageTexts.h"

// The chooser of the devices to capture from: a camera or capture card, a separate sound input, and the country whose
// television standard a tuner uses. The choices are stored in the settings profile as they are made.

#include <QDialog>

class Profile;
class QComboBox;

/// False for the program's own virtual camera and for other virtual cameras, which the lists of cameras leave out.
bool IsUsableCaptureDevice(const QString& friendlyName);

class COpenCapDeviceDlg : public QDialog {
    Q_OBJECT

public:
    explicit COpenCapDeviceDlg(Profile& profile, QWidget* parent = nullptr);

    /// What the window opens after OK: display names, either may be empty.
    QString ChosenVideo() const { return m_chosenVideo; }
    QString ChosenAudio() const { return m_chosenAudio; }
    int ChosenCountry() const { return m_chosenCountry; }

private:
    void RefreshVideoDevices();
    void FillAudioDevices();
    void FillCountries();
    void OnVideoDeviceChange();
    void OnAccept();
    /// Stores the choice of each list that has one.
    void StoreSelections();

    Profile& m_profile;
    QComboBox* m_video;
    QComboBox* m_audio;
    QComboBox* m_country;
    QStringList m_videoNames;
    QStringList m_audioNames;
    QString m_chosenVideo;
    QString m_chosenAudio;
    int m_chosenCountry = 1;
    LanguageTexts m_texts{*this};
};
