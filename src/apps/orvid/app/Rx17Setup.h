#pragma once

// Gives the logged-in user the remote's receiver: a udev rule that lets the seat's user read its hidraw node.

#include <QString>

/// Where the rule is written.
QString Rx17RulePath();
/// The rule's text.
QByteArray Rx17Rule();

/// Empty on success, else the step that failed and why, to follow "Cannot install RX17 driver: ".
QString InstallRx17();
/// Empty on success, else the step that failed and why, to follow "Cannot uninstall RX17 driver: ".
QString UninstallRx17();
