#pragma once

#include "core/Date.h"
#include "core/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <limits>
#include <optional>

// The value forms of the stored records (the meeting session and what it holds), written and read
// with nlohmann's ordered_json so that member order and number forms are what we say they are:
// - a UUID is its 36-character hyphenated text, written in upper case and read in either case;
// - a date is a JSON number of seconds, with fraction, since 1 January 2001 00:00:00 UTC;
// - a URL is its absolute text, read back by parsing it;
// - an enumeration is its raw value string.
// Reading is strict: a missing required member, a member of the wrong JSON type or an unreadable
// value fails the whole record; a missing or null optional member reads as absent; members the
// reader does not know are ignored.

namespace nuvra {

using Json = nlohmann::ordered_json;

// Why a stored record could not be read, and where: the path names the member from the top of the
// record ("utterances[2].speaker"), empty for the record itself.
class RecordDecodingError {
public:
    enum class Reason { invalidJson, missingMember, wrongType, invalidValue };

    static RecordDecodingError invalidJson();
    static RecordDecodingError missingMember(QString path);
    // expected and found are JSON type names with their article ("a string", "an array").
    static RecordDecodingError wrongType(QString path, QString expected, QString found);
    // expected names what the text should have been ("a UUID", "a capture mode").
    static RecordDecodingError invalidValue(QString path, QString expected, QString found);

    Reason reason() const { return m_reason; }
    QString path() const { return m_path; }
    QString errorDescription() const;

    friend bool operator==(const RecordDecodingError&, const RecordDecodingError&) = default;

private:
    RecordDecodingError(Reason reason, QString path, QString expected, QString found);

    Reason m_reason;
    QString m_path;
    QString m_expected;
    QString m_found;
};

template <typename T> using DecodingResult = Result<T, RecordDecodingError>;

namespace json {

// Writing the value forms.
Json fromString(const QString& text);
Json fromUuid(const QUuid& uuid);
Json fromDate(Date date);
Json fromUrl(const QUrl& url);
Json fromStringList(const QStringList& list);
Json fromStringMap(const QMap<QString, QString>& map);

// Compact JSON text; text that is not valid UTF-16 is written with replacement characters rather than
// failing.
QByteArray dump(const Json& value);

// Parses JSON text; nothing when it is not valid JSON, or when its arrays and objects nest deeper
// than maxNesting levels (for readers that walk the value recursively).
std::optional<Json> parse(QByteArrayView text, int maxNesting = std::numeric_limits<int>::max());

// Reading the value forms from text: nothing when the text is not of that form.
std::optional<QUuid> uuidFromText(QStringView text);
std::optional<QUrl> absoluteUrlFromText(const QString& text);

// The path of a member or an element below the path of its parent.
QString memberPath(const QString& parent, const char* key);
QString elementPath(const QString& parent, qsizetype index);

// Reads the members of one JSON object. The first failure is kept and every later read gives a
// default value, so a record reads its members in declaration order and asks finish() for the
// outcome, which names the first member that was wrong.
class ObjectReader {
public:
    // path is where the object sits in the stored record, empty for the record itself.
    ObjectReader(const Json& value, QString path);

    QString string(const char* key);
    double number(const char* key);
    bool boolean(const char* key);
    QUuid uuid(const char* key);
    Date date(const char* key);
    QStringList stringList(const char* key);
    QMap<QString, QString> stringMap(const char* key);

    // A missing member or a null reads as absent; any other value must have the member's form.
    std::optional<QString> optionalString(const char* key);
    std::optional<Date> optionalDate(const char* key);
    std::optional<QUrl> optionalUrl(const char* key);

    // An enumeration by its raw value; expected names the vocabulary for the error ("a capture mode").
    template <typename E>
    E vocabulary(const char* key, std::optional<E> (*fromRawValue)(QStringView), const char* expected) {
        const QString raw = string(key);
        if (failed())
            return E{};
        if (const std::optional<E> value = fromRawValue(raw))
            return *value;
        fail(RecordDecodingError::invalidValue(memberPath(m_path, key), QString::fromLatin1(expected), raw));
        return E{};
    }

    // An array of records, each read by decode(element, path of the element).
    template <typename T>
    QList<T> list(const char* key, DecodingResult<T> (*decode)(const Json&, const QString&)) {
        QList<T> result;
        const Json* array = member(key, Kind::array);
        if (!array)
            return result;
        result.reserve(qsizetype(array->size()));
        for (std::size_t index = 0; index < array->size(); ++index) {
            DecodingResult<T> element =
                decode((*array)[index], elementPath(memberPath(m_path, key), qsizetype(index)));
            if (!element) {
                fail(element.error());
                return {};
            }
            result.append(std::move(element).value());
        }
        return result;
    }

    bool failed() const { return m_error.has_value(); }

    // The record read, or the first failure.
    template <typename T> DecodingResult<T> finish(T value) const {
        if (m_error)
            return *m_error;
        return value;
    }

private:
    enum class Kind { string, number, boolean, array, object };

    // The member when it is present and of the given kind; nullptr after recording the failure
    // otherwise. An optional member that is missing or null gives nullptr without a failure.
    const Json* member(const char* key, Kind kind, bool optional = false);
    void fail(RecordDecodingError error);

    const Json& m_value;
    QString m_path;
    std::optional<RecordDecodingError> m_error;
};

} // namespace json

} // namespace nuvra
