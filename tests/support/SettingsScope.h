#pragma once

#include "core/UserDefaults.h"

#include <QTemporaryDir>

namespace nuvra::test {

// Points the application's standard user defaults at a fresh temporary folder for the scope's
// lifetime, so a test reads and writes preferences of its own and never the user's.
class SettingsScope {
public:
    SettingsScope();
    ~SettingsScope();
    SettingsScope(const SettingsScope&) = delete;
    SettingsScope& operator=(const SettingsScope&) = delete;

    QString path() const { return m_folder.path(); }
    // The settings file behind UserDefaults::standard() while the scope lives.
    QString settingsFile() const;
    // What the settings file holds, byte for byte, to show that something wrote nothing; "<no file>"
    // while there is none, so a file that appears empty is a change too.
    QByteArray settingsFileContents() const;
    UserDefaults defaults() const { return UserDefaults::standard(); }

private:
    QTemporaryDir m_folder;
};

} // namespace nuvra::test
