#include "SettingsScope.h"

#include <QFile>
#include <QSettings>

namespace nuvra::test {

SettingsScope::SettingsScope() {
    Q_ASSERT(m_folder.isValid());
    QSettings::setPath(UserDefaults::format(), QSettings::UserScope, m_folder.path());
}

SettingsScope::~SettingsScope() {
    // Later scopes set their own folder; leave nothing pointing at the removed one.
    QSettings::setPath(UserDefaults::format(), QSettings::UserScope, QString());
}

QString SettingsScope::settingsFile() const {
    return UserDefaults::standard().fileName();
}

QByteArray SettingsScope::settingsFileContents() const {
    QFile file(settingsFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

} // namespace nuvra::test
