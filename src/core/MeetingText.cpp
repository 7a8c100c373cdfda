#include "core/MeetingText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nuvra::MeetingText {

QString timeLabel(double seconds) {
    const double whole = std::trunc(seconds);
    constexpr double limit = double(std::numeric_limits<qint32>::max());
    const qint64 total = std::isnan(whole) ? 0 : qint64(std::clamp(whole, -limit, limit));
    const qint64 minutes = total / 60;
    return QString::asprintf("%02lld:%02lld", static_cast<long long>(minutes),
                             static_cast<long long>(total - minutes * 60));
}

QString speakerDisplayName(const MeetingSession& session, const QString& speaker) {
    return session.speakerNames.value(speaker, speaker);
}

QString actionItemDisplay(const QString& item) {
    if (item.startsWith(QLatin1String("- [ ] ")))
        return item.mid(6);
    if (item.startsWith(QLatin1String("- ")))
        return item.mid(2);
    return item;
}

QString oneLine(const QString& text) {
    QString result = text;
    result.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (QChar& c : result) {
        switch (c.unicode()) {
        case u'\n':
        case u'\r':
        case u'\v':
        case u'\f':
        case 0x0085:
        case 0x2028:
        case 0x2029:
            c = u' ';
            break;
        default:
            break;
        }
    }
    return result;
}

} // namespace nuvra::MeetingText
