/*
 * The constructor records each variable's old value before overwriting it, and the destructor
 * replays that record backwards. When the temporary folder could not be made the record stays
 * empty, so the destructor changes nothing.
 */
#include "TemporaryHome.h"

#include <QDir>

namespace nuvra::test {

TemporaryHome::TemporaryHome() {
    if (!m_directory.isValid())
        return;
    // Canonical, so that paths the code under test builds from HOME compare equal to ours.
    m_path = QDir(m_directory.path()).canonicalPath();
    const auto& home = m_path;
    const std::pair<const char*, QString> variables[] = {
        {"HOME", home},
        {"XDG_CONFIG_HOME", home + QStringLiteral("/.config")},
        {"XDG_DATA_HOME", home + QStringLiteral("/.local/share")},
        {"XDG_STATE_HOME", home + QStringLiteral("/.local/state")},
        {"XDG_CACHE_HOME", home + QStringLiteral("/.cache")},
    };
    for (const auto& [name, value] : variables) {
        // Unset and set but empty are kept apart: nullopt makes the destructor unset the variable,
        // while an empty byte array is put back as a value. The read has to come before qputenv
        // below.
        m_saved.push_back(
            {name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        qputenv(name, QFile::encodeName(value));
    }
}

TemporaryHome::~TemporaryHome() {
    for (auto saved = m_saved.rbegin(); saved != m_saved.rend(); ++saved) {
        if (saved->value)
            qputenv(saved->name, *saved->value);
        else
            qunsetenv(saved->name);
    }
}

bool TemporaryHome::isValid() const {
    return m_directory.isValid();
}

QString TemporaryHome::path() const {
    return m_path;
}

QString TemporaryHome::filePath(const QString& relative) const {
    return QDir(m_path).filePath(relative);
}

} // namespace nuvra::test
