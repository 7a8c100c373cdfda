#include "core/UserDefaults.h"

#include "core/CoreLog.h"
#include "core/FileWrite.h"
#include "core/JsonCoding.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <limits>

#include <nlohmann/json.hpp>

namespace nuvra {

namespace {

const ComponentLog console = coreLog("UserDefaults");

// Values that JSON has no type for travel as a one-member object tagged with a "$" name; a map key
// of our own that starts with "$" is written with a second "$" so it is never taken for a tag.
constexpr auto dateTag = "$date";
constexpr auto dataTag = "$data";

constexpr int maxNesting = 64;

// Less free space than a block of the disk is no room for a new file.
constexpr qint64 fullDiskMargin = 4096;

// Why the last write of this thread's stores failed, as the writer saw it; QSettings itself keeps
// only that it failed.
QString& lastWriteFailure() {
    thread_local QString failure;
    return failure;
}

std::string escapeKey(const QString& key) {
    const auto utf8 = key.toStdString();
    return key.startsWith(u'$') ? "$" + utf8 : utf8;
}

QString unescapeKey(const std::string& key) {
    const auto text = QString::fromStdString(key);
    return text.startsWith(QLatin1String("$$")) ? text.mid(1) : text;
}

Json toJson(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return value.toULongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString().toStdString();
    case QMetaType::QDateTime:
        return Json{{dateTag, value.toDateTime().toUTC().toString(Qt::ISODateWithMs).toStdString()}};
    case QMetaType::QByteArray:
        return Json{{dataTag, value.toByteArray().toBase64().toStdString()}};
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        Json array = Json::array();
        for (const auto& element : value.toList())
            array.push_back(toJson(element));
        return array;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        Json object = Json::object();
        const auto map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object[escapeKey(it.key())] = toJson(it.value());
        return object;
    }
    default:
        if (!value.isValid() || value.isNull())
            return nullptr;
        console.warning().noquote() << "A value of type" << value.typeName()
                                    << "cannot be stored; it is written as text.";
        return value.toString().toStdString();
    }
}

QVariant fromJson(const Json& json) {
    switch (json.type()) {
    case Json::value_t::boolean:
        return json.get<bool>();
    case Json::value_t::number_integer:
        return QVariant::fromValue(json.get<qint64>());
    case Json::value_t::number_unsigned: {
        // JSON has one integer type; a non-negative one reads back as the signed integer it was written as.
        const auto value = json.get<quint64>();
        if (value <= quint64(std::numeric_limits<qint64>::max()))
            return QVariant::fromValue(qint64(value));
        return QVariant::fromValue(value);
    }
    case Json::value_t::number_float:
        return json.get<double>();
    case Json::value_t::string:
        return QString::fromStdString(json.get<std::string>());
    case Json::value_t::array: {
        QVariantList list;
        for (const auto& element : json)
            list.append(fromJson(element));
        return list;
    }
    case Json::value_t::object: {
        if (json.size() == 1 && json.contains(dateTag) && json[dateTag].is_string()) {
            const auto text = QString::fromStdString(json[dateTag].get<std::string>());
            return QDateTime::fromString(text, Qt::ISODateWithMs);
        }
        if (json.size() == 1 && json.contains(dataTag) && json[dataTag].is_string())
            return QByteArray::fromBase64(QByteArray::fromStdString(json[dataTag].get<std::string>()));
        QVariantMap map;
        for (const auto& [key, element] : json.items())
            map.insert(unescapeKey(key), fromJson(element));
        return map;
    }
    default:
        return {};
    }
}

} // namespace

bool UserDefaults::readFile(QIODevice& device, QSettings::SettingsMap& map) {
    const QByteArray content = device.readAll();
    if (content.trimmed().isEmpty())
        return true;
    // Reading a value into Qt's types recurses once per level, so a file nested thousands of levels
    // deep (damaged, or edited by a program gone wrong) would overflow the stack at every start. Our
    // own values nest a few levels; a file deeper than maxNesting is taken as unreadable.
    const std::optional<Json> document = json::parse(content, maxNesting);
    if (document && document->is_object()) {
        for (const auto& [key, value] : document->items())
            map.insert(QString::fromStdString(key), fromJson(value));
        return true;
    }
    // Keep the user's unreadable file: QSettings would otherwise overwrite it at the next write.
    if (auto* file = qobject_cast<QFile*>(&device)) {
        const QString aside = unreadableCopyPath(file->fileName());
        QFile::remove(aside);
        QFile::copy(file->fileName(), aside);
        QFile::setPermissions(aside, QFile::ReadOwner | QFile::WriteOwner);
        console.warning().noquote() << "The settings file" << file->fileName()
                                    << "could not be read; it was kept as" << aside
                                    << "and the defaults are used.";
    }
    return false;
}

bool UserDefaults::writeFile(QIODevice& device, const QSettings::SettingsMap& map) {
    Json document = Json::object();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        document[it.key().toStdString()] = toJson(it.value());
    const std::string text = document.dump(2) + "\n";
    if (device.write(text.data(), qint64(text.size())) != qint64(text.size())) {
        lastWriteFailure() = device.errorString();
        return false;
    }
    // QSettings commits its QSaveFile even when the flush inside the commit fails, which on a full
    // disk would replace the preferences (consent, folders, a meeting's crash copy) with an empty
    // file. A write that did not reach the file fails here, and QSettings then keeps the old one.
    if (auto* file = qobject_cast<QFileDevice*>(&device)) {
        if (const auto written = FileWrite::verify(*file); !written) {
            console.warning().noquote()
                << "The settings could not be saved:" << written.error().errorDescription();
            lastWriteFailure() = written.error().reason;
            return false;
        }
    }
    return true;
}

namespace {

// The preferences hold the crash-recovery copy of a running meeting, its transcript included, so
// only the user may read them. QSettings writes through QSaveFile, which gives the new file the
// rights of the one it replaces: a file made private before a write stays private through it, with
// no moment in which the new text lies open.
void keepPrivate(const QString& path) {
    if (path.isEmpty())
        return;
    if (QFileInfo::exists(path)) {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // An empty file reads as an empty store.
    file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

QSettings::Format UserDefaults::format() {
    static const QSettings::Format registered =
        QSettings::registerFormat(QStringLiteral("json"), readFile, writeFile);
    return registered;
}

UserDefaults UserDefaults::standard() {
    return UserDefaults(std::make_shared<QSettings>(format(), QSettings::UserScope, QStringLiteral("Nuvra"),
                                                    QStringLiteral("Nuvra")));
}

UserDefaults::UserDefaults(const QString& filePath)
    : UserDefaults(std::make_shared<QSettings>(filePath, format())) {}

UserDefaults::UserDefaults(std::shared_ptr<QSettings> settings)
    : m_settings(std::move(settings)) {}

QString UserDefaults::fileName() const {
    return m_settings->fileName();
}

bool UserDefaults::contains(QAnyStringView key) const {
    return m_settings->contains(key);
}

QVariant UserDefaults::object(QAnyStringView key) const {
    return m_settings->value(key);
}

std::optional<QString> UserDefaults::string(QAnyStringView key) const {
    const QVariant value = object(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

qint64 UserDefaults::integer(QAnyStringView key) const {
    return storedInteger(key).value_or(0);
}

std::optional<qint64> UserDefaults::storedInteger(QAnyStringView key) const {
    const QVariant value = object(key);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::ULongLong:
        // Past the signed range no integer setting can hold it.
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return value.toLongLong();
    default:
        return std::nullopt;
    }
}

double UserDefaults::doubleValue(QAnyStringView key) const {
    const QVariant value = object(key);
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toDouble();
    default:
        return 0;
    }
}

bool UserDefaults::boolean(QAnyStringView key) const {
    const QVariant value = object(key);
    return value.typeId() == QMetaType::Bool && value.toBool();
}

std::optional<QStringList> UserDefaults::stringArray(QAnyStringView key) const {
    const QVariant value = object(key);
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return std::nullopt;
    QStringList strings;
    for (const auto& element : value.toList()) {
        if (element.typeId() != QMetaType::QString)
            return std::nullopt;
        strings.append(element.toString());
    }
    return strings;
}

std::optional<QVariantMap> UserDefaults::dictionary(QAnyStringView key) const {
    const QVariant value = object(key);
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value.toMap();
}

std::optional<QDateTime> UserDefaults::date(QAnyStringView key) const {
    const QVariant value = object(key);
    if (value.typeId() != QMetaType::QDateTime || !value.toDateTime().isValid())
        return std::nullopt;
    return value.toDateTime();
}

void UserDefaults::set(QAnyStringView key, const QVariant& value) {
    m_settings->setValue(key, value);
    keepPrivate(m_settings->fileName());
    m_settings->sync();
}

Result<void> UserDefaults::setOnDisk(QAnyStringView key, const QVariant& value) {
    lastWriteFailure().clear();
    set(key, value);
    if (m_settings->status() != QSettings::AccessError)
        return {};
    QString reason = lastWriteFailure();
    if (reason.isEmpty()) {
        // QSettings gave up before writing a byte (its lock file, its temporary file): the folder
        // tells why.
        const QFileInfo folder(QFileInfo(fileName()).absolutePath());
        const QStorageInfo storage(folder.absoluteFilePath());
        if (storage.isValid() && storage.bytesAvailable() < fullDiskMargin)
            reason = qt_error_string(ENOSPC);
        else if (!folder.isWritable())
            reason = qt_error_string(EACCES);
        else
            reason = QStringLiteral("it could not be replaced");
    }
    return Error::message(QStringLiteral("The preferences file “%1” could not be saved (%2).")
                              .arg(QDir::toNativeSeparators(fileName()), reason));
}

void UserDefaults::remove(QAnyStringView key) {
    m_settings->remove(key);
    keepPrivate(m_settings->fileName());
    m_settings->sync();
}

bool UserDefaults::wasReadable() const {
    return m_settings->status() != QSettings::FormatError;
}

QString UserDefaults::unreadableCopyPath(const QString& filePath) {
    return filePath + QLatin1String(".unreadable");
}

} // namespace nuvra
