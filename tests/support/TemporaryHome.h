#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <optional>
#include <vector>

// Gives a test a fresh, empty home folder for as long as the scope lives. Code under test looks for
// files by the user's home and the XDG folders (a `claude` executable in ~/.local/bin, the crash-log
// folder under the state folder, the calendar store's data); pointing HOME, XDG_CONFIG_HOME,
// XDG_DATA_HOME, XDG_STATE_HOME and XDG_CACHE_HOME into a temporary folder keeps the real user's files
// out of reach and lets the test lay out exactly what should be found. Child processes started inside
// the scope inherit it.
//
// The XDG folders are named but not created, as in a new account; the test creates what it needs.
// Destruction restores every variable to its previous value (or unsets it) and removes the folder.
// Scopes nest, innermost first.
namespace nuvra::test {

class TemporaryHome {
public:
    TemporaryHome();
    ~TemporaryHome();
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    // False when the temporary folder could not be created; the environment is then left alone.
    bool isValid() const;
    QString path() const;
    // `relative` under the home folder: filePath(".local/bin/claude").
    QString filePath(const QString& relative) const;

private:
    struct SavedVariable {
        const char* name;
        std::optional<QByteArray> value;
    };

    QTemporaryDir m_directory;
    QString m_path;
    std::vector<SavedVariable> m_saved;
};

} // namespace nuvra::test
