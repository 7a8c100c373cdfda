#pragma once

#include "core/Result.h"

#include <QAnyStringView>
#include <QDateTime>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

namespace nuvra {

// The per-user preferences store that the settings store and the consent store sit on.
//
// It is a QSettings file in a JSON format of our own rather than INI, because INI turns every value
// into text: a stored false would come back as the string "false" and a stored 0 as "0", and the
// settings' fallbacks could no longer tell a wrong type from a right one. Here a Boolean reads back
// as a Boolean, an integer as an integer, a double as a double; lists, maps, dates and bytes too.
//
// The typed lookups mirror what callers need: each gives the stored value only when it has the
// expected type, and the neutral value (0, false, none) for a missing key or a value of another type.
// Every write goes to disk at once, into a file that only the user may read or write. A store serves
// the thread that made it, the main thread; work on another thread opens its own on the same file
// (UserDefaults(fileName())), and Qt keeps the stores of one file in the process in step. A write
// there holds the file's stores, reads on the main thread included, until it is on disk.
class UserDefaults {
public:
    // The settings file format; registered on first use.
    static QSettings::Format format();
    // The format's reading and writing, as QSettings calls them. A device whose text is not a JSON
    // object reads as nothing (false); a file's such text is first copied aside.
    static bool readFile(QIODevice& device, QSettings::SettingsMap& map);
    static bool writeFile(QIODevice& device, const QSettings::SettingsMap& map);

    // The application's own store: organisation "Nuvra", application "Nuvra", in the user's config folder.
    static UserDefaults standard();

    // A store in the given file (created on the first write).
    explicit UserDefaults(const QString& filePath);

    QString fileName() const;
    bool contains(QAnyStringView key) const;

    // The raw stored value; invalid when the key is missing.
    QVariant object(QAnyStringView key) const;
    std::optional<QString> string(QAnyStringView key) const;
    qint64 integer(QAnyStringView key) const;
    // The stored integer, or none when the key is missing or holds another type.
    std::optional<qint64> storedInteger(QAnyStringView key) const;
    double doubleValue(QAnyStringView key) const;
    bool boolean(QAnyStringView key) const;
    std::optional<QStringList> stringArray(QAnyStringView key) const;
    std::optional<QVariantMap> dictionary(QAnyStringView key) const;
    std::optional<QDateTime> date(QAnyStringView key) const;

    void set(QAnyStringView key, const QVariant& value);
    // The same, and why the file on disk did not take it (a full disk, a file-size limit), a sentence
    // for the user. The value stays in memory either way and goes to disk with the next write that
    // succeeds. Give a write whose failure matters a store of its own: QSettings may go on
    // reporting an error once seen.
    Result<void> setOnDisk(QAnyStringView key, const QVariant& value);
    void remove(QAnyStringView key);

    // Whether the file on disk could be read when the store was opened; a file that could not be
    // read is copied aside (".unreadable") before anything overwrites it.
    bool wasReadable() const;
    // Where a file that could not be read is kept: its path with ".unreadable" added.
    static QString unreadableCopyPath(const QString& filePath);

private:
    explicit UserDefaults(std::shared_ptr<QSettings> settings);
    std::shared_ptr<QSettings> m_settings;
};

} // namespace nuvra
