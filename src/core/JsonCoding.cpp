/*
 * Turns application values into JSON and reads them back with strict checks. The from functions
 * each give one Json value, which dump() makes into bytes; parse() yields the value that an
 * ObjectReader reads member by member. The typed reads go through member(), which checks presence
 * and type. A failed read leaves an error and returns an empty or zero value, and the first error
 * is the one kept. A caller can therefore read a whole record in a row, but must check for an
 * error before using the values.
 */
#include "core/JsonCoding.h"

namespace nuvra {

namespace {

// The wording completes the "but is" part of a wrong-type sentence. The three number kinds share
// one name, since a reader accepts any of them where a number is due.
QString jsonTypeName(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        return QStringLiteral("null");
    case Json::value_t::boolean:
        return QStringLiteral("a boolean");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return QStringLiteral("a number");
    case Json::value_t::string:
        return QStringLiteral("a string");
    case Json::value_t::array:
        return QStringLiteral("an array");
    case Json::value_t::object:
        return QStringLiteral("an object");
    case Json::value_t::binary:
    case Json::value_t::discarded:
        break;
    }
    return QStringLiteral("an unreadable value");
}

// A stored value quoted in an error sentence stays short.
QString quoted(const QString& text) {
    // Longer text keeps its first 60 characters and gains an ellipsis, so 75 characters are shown
    // as 61.
    constexpr qsizetype limit = 60;
    return text.size() <= limit ? text : text.left(limit) + QChar(0x2026);
}

// Needs a JSON string: get_ref throws for any other type, so the callers check the type first.
QString toQString(const Json& string) {
    return QString::fromStdString(string.get_ref<const std::string&>());
}

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

RecordDecodingError::RecordDecodingError(Reason reason, QString path, QString expected, QString found)
    : m_reason(reason)
    , m_path(std::move(path))
    , m_expected(std::move(expected))
    , m_found(std::move(found)) {}

RecordDecodingError RecordDecodingError::invalidJson() {
    return {Reason::invalidJson, {}, {}, {}};
}

RecordDecodingError RecordDecodingError::missingMember(QString path) {
    return {Reason::missingMember, std::move(path), {}, {}};
}

RecordDecodingError RecordDecodingError::wrongType(QString path, QString expected, QString found) {
    return {Reason::wrongType, std::move(path), std::move(expected), std::move(found)};
}

RecordDecodingError RecordDecodingError::invalidValue(QString path, QString expected, QString found) {
    return {Reason::invalidValue, std::move(path), std::move(expected), std::move(found)};
}

QString RecordDecodingError::errorDescription() const {
    const QString lead = QStringLiteral("The saved meeting could not be read: ");
    switch (m_reason) {
    case Reason::invalidJson:
        return lead + QStringLiteral("the text is not valid JSON.");
    case Reason::missingMember:
        return lead + QStringLiteral("the member \"%1\" is missing.").arg(m_path);
    case Reason::wrongType:
        // An empty path means the value itself has the wrong type, so there is no member to name.
        if (m_path.isEmpty())
            return lead + QStringLiteral("the record should be %1 but is %2.").arg(m_expected, m_found);
        return lead +
               QStringLiteral("the member \"%1\" should be %2 but is %3.").arg(m_path, m_expected, m_found);
    case Reason::invalidValue:
        // All three texts go into one arg() call, so a "%1" inside the stored value is shown as it
        // is and not taken for a placeholder.
        return lead + QStringLiteral("the member \"%1\" holds \"%2\", which is not %3.")
                          .arg(m_path, quoted(m_found), m_expected);
    }
    Q_UNREACHABLE();
    return {};
}

namespace json {

Json fromString(const QString& text) {
    return text.toStdString();
}

// Upper case without braces, the 36-character form that uuidFromText() takes back; that function
// accepts lower case too.
Json fromUuid(const QUuid& uuid) {
    return fromString(uuid.toString(QUuid::WithoutBraces).toUpper());
}

// Goes out as the plain double that date() reads. JSON has no NaN or infinity, so dump() would
// write such a date as null.
Json fromDate(Date date) {
    return date.secondsSinceReference();
}

Json fromUrl(const QUrl& url) {
    return fromString(url.toString(QUrl::FullyEncoded));
}

Json fromStringList(const QStringList& list) {
    // Starting from an explicit array makes an empty list come out as [] and not as null, which
    // stringList() would reject.
    Json array = Json::array();
    for (const QString& text : list)
        array.push_back(fromString(text));
    return array;
}

Json fromStringMap(const QMap<QString, QString>& map) {
    // Likewise an empty map must come out as {} for stringMap() to accept it.
    Json object = Json::object();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object[it.key().toStdString()] = fromString(it.value());
    return object;
}

QByteArray dump(const Json& value) {
    // Indent -1 keeps the text on one line. Bytes that are not valid UTF-8 become U+FFFD, where
    // the default handler would throw.
    return QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::optional<Json> parse(QByteArrayView text, int maxNesting) {
    // nlohmann takes a NUL byte for the end of its input and would read a text up to its first NUL,
    // ignoring whatever follows. JSON has no place for a raw NUL, so such a text is not JSON.
    if (text.contains('\0'))
        return std::nullopt;
    bool tooDeep = false;
    Json::parser_callback_t depthGuard;
    // The largest int stands for no limit, and the parser then runs without a callback.
    if (maxNesting < std::numeric_limits<int>::max()) {
        depthGuard = [&tooDeep, maxNesting](int depth, Json::parse_event_t, Json&) {
            tooDeep = tooDeep || depth > maxNesting;
            // Returning false would drop the value from the result without failing the parse, so
            // the guard only notes the excess and lets parsing go on.
            return true;
        };
    }
    // The final false turns exceptions off; a syntax error yields a discarded value instead, which
    // is tested next.
    Json value = Json::parse(text.begin(), text.end(), depthGuard, false);
    if (value.is_discarded() || tooDeep)
        return std::nullopt;
    return value;
}

std::optional<QUuid> uuidFromText(QStringView text) {
    // Only the 36-character form: QUuid alone would also take braces.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The groups have 8, 4, 4, 4 and 12 digits, which puts the hyphens at these indexes; 32
        // digits and 4 hyphens make the 36.
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != u'-' : !isHexDigit(text[i]))
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

// A text without a scheme, such as "notes/a", counts as relative and gives nothing. StrictMode
// refuses malformed text that the default mode would try to repair.
std::optional<QUrl> absoluteUrlFromText(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    return url;
}

// Joins with a dot: "a" and "b" give "a.b", while an empty parent, the top level, gives "b" alone.
QString memberPath(const QString& parent, const char* key) {
    const QString name = QString::fromUtf8(key);
    return parent.isEmpty() ? name : parent + u'.' + name;
}

// Indexes count from 0, so the third element of "tags" is "tags[2]".
QString elementPath(const QString& parent, qsizetype index) {
    return parent + QStringLiteral("[%1]").arg(index);
}

ObjectReader::ObjectReader(const Json& value, QString path)
    : m_value(value)
    , m_path(std::move(path)) {
    if (!m_value.is_object())
        fail(RecordDecodingError::wrongType(m_path, QStringLiteral("an object"), jsonTypeName(m_value)));
}

// Returns the member when it is present with the right kind, otherwise nullptr. An optional member
// that is absent or null gives nullptr without an error, so nullptr alone does not mean failure. A
// required member that is null is reported as a wrong type, not as missing.
const Json* ObjectReader::member(const char* key, Kind kind, bool optional) {
    if (failed())
        return nullptr;
    const auto found = m_value.find(key);
    if (found == m_value.end() || (optional && found->is_null())) {
        if (!optional)
            fail(RecordDecodingError::missingMember(memberPath(m_path, key)));
        return nullptr;
    }
    const Json& value = *found;
    bool matches = false;
    QString expected;
    switch (kind) {
    case Kind::string:
        matches = value.is_string();
        expected = QStringLiteral("a string");
        break;
    case Kind::number:
        matches = value.is_number();
        expected = QStringLiteral("a number");
        break;
    case Kind::boolean:
        matches = value.is_boolean();
        expected = QStringLiteral("a boolean");
        break;
    case Kind::array:
        matches = value.is_array();
        expected = QStringLiteral("an array");
        break;
    case Kind::object:
        matches = value.is_object();
        expected = QStringLiteral("an object");
        break;
    }
    if (!matches) {
        fail(RecordDecodingError::wrongType(memberPath(m_path, key), expected, jsonTypeName(value)));
        return nullptr;
    }
    return &value;
}

// Keeps the first error only, so the report names the place where reading first went wrong.
void ObjectReader::fail(RecordDecodingError error) {
    if (!m_error)
        m_error = std::move(error);
}

QString ObjectReader::string(const char* key) {
    const Json* value = member(key, Kind::string);
    return value ? toQString(*value) : QString();
}

// A stored zero and a failed read both give 0.0; only the reader's error tells them apart.
// Integers are accepted too and converted, exactly up to 2^53.
double ObjectReader::number(const char* key) {
    const Json* value = member(key, Kind::number);
    return value ? value->get<double>() : 0.0;
}

bool ObjectReader::boolean(const char* key) {
    const Json* value = member(key, Kind::boolean);
    return value ? value->get<bool>() : false;
}

QUuid ObjectReader::uuid(const char* key) {
    const Json* value = member(key, Kind::string);
    if (!value)
        return {};
    const QString text = toQString(*value);
    if (const std::optional<QUuid> uuid = uuidFromText(text))
        return *uuid;
    // The member is a string, so this is a bad value and not a wrong type, and the error quotes
    // the text.
    fail(RecordDecodingError::invalidValue(memberPath(m_path, key), QStringLiteral("a UUID"), text));
    return {};
}

// After a failed read this is second 0, the start of 2001 in UTC, which looks like a real date;
// only the error shows the difference.
Date ObjectReader::date(const char* key) {
    return Date::fromSecondsSinceReference(number(key));
}

// All or nothing: one element that is not a string fails the whole list, and the strings gathered
// before it are dropped.
QStringList ObjectReader::stringList(const char* key) {
    const Json* array = member(key, Kind::array);
    if (!array)
        return {};
    QStringList list;
    list.reserve(qsizetype(array->size()));
    for (std::size_t index = 0; index < array->size(); ++index) {
        const Json& element = (*array)[index];
        if (!element.is_string()) {
            fail(RecordDecodingError::wrongType(elementPath(memberPath(m_path, key), qsizetype(index)),
                                                QStringLiteral("a string"), jsonTypeName(element)));
            return {};
        }
        list.append(toQString(element));
    }
    return list;
}

QMap<QString, QString> ObjectReader::stringMap(const char* key) {
    const Json* object = member(key, Kind::object);
    if (!object)
        return {};
    QMap<QString, QString> map;
    for (const auto& [name, value] : object->items()) {
        if (!value.is_string()) {
            // The nested calls name the entry inside the map: entry "en" of member "labels" is
            // reported as "labels.en".
            fail(RecordDecodingError::wrongType(memberPath(memberPath(m_path, key), name.c_str()),
                                                QStringLiteral("a string"), jsonTypeName(value)));
            return {};
        }
        map.insert(QString::fromStdString(name), toQString(value));
    }
    return map;
}

std::optional<QString> ObjectReader::optionalString(const char* key) {
    const Json* value = member(key, Kind::string, true);
    if (!value)
        return std::nullopt;
    return toQString(*value);
}

// Absent, null and wrongly typed members all give nothing, but only the wrong type leaves an
// error.
std::optional<Date> ObjectReader::optionalDate(const char* key) {
    const Json* value = member(key, Kind::number, true);
    if (!value)
        return std::nullopt;
    return Date::fromSecondsSinceReference(value->get<double>());
}

std::optional<QUrl> ObjectReader::optionalUrl(const char* key) {
    const Json* value = member(key, Kind::string, true);
    if (!value)
        return std::nullopt;
    const QString text = toQString(*value);
    if (std::optional<QUrl> url = absoluteUrlFromText(text))
        return url;
    // Optional covers absence and null only: a text that is present but is no absolute URL still
    // leaves an error.
    fail(RecordDecodingError::invalidValue(memberPath(m_path, key), QStringLiteral("an absolute URL"), text));
    return std::nullopt;
}

} // namespace json

} // namespace nuvra
