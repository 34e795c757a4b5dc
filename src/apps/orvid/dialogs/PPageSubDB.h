#pragma once

#include "apps/orvid/dialogs/PPageSheet.h"

#include <QByteArray>

class QComboBox;
class QLabel;
class QPushButton;

/// What a database's test page answered.
enum class IsdbTestResult { Correct, VersionMismatch, BadUrl };

/// Judges the first line of test.php's answer; a failed download is an empty line.
IsdbTestResult JudgeIsdbTest(const QByteArray& firstLine);
/// The address as stored: without the trailing '/'s.
QString TrimIsdbAddress(QString address);

/// The address of the subtitle database, and a test of it.
class CPPageSubDB : public CPPageBase {
    Q_OBJECT

public:
    CPPageSubDB();
    void OnInitDialog() override;
    bool OnApply() override;

    /// Reads the first line of the address's test page, within a size and a time limit; the UI goes on meanwhile.
    IsdbTestResult Test();
    QComboBox& Address() const { return *m_address; }

private:
    void UpdateEnabled();

    QComboBox* m_address;
    QPushButton* m_test;
    QLabel* m_none;
};
