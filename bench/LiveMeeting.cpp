/*
 * Builds a made-up meeting in memory, taking its utterances one by one from `liveUtterance`.
 */
#include "LiveMeeting.h"

#include <QUuid>

namespace nuvra::bench {

MeetingSession liveMeeting(int utterances, const std::function<QString(int)>& text) {
    MeetingSession meeting;
    // 10,800 s back whatever the count: 5,000 utterances reach about 10,498 s, just short of now.
    meeting.startTime = Date::now().addingSeconds(-3 * 3600);
    for (int index = 0; index < utterances; ++index)
        meeting.utterances.append(liveUtterance(index, text(index)));
    return meeting;
}

Utterance liveUtterance(int index, const QString& text) {
    return {QUuid::createUuid(), index % 3 ? QStringLiteral("Speaker 2") : QStringLiteral("You"), text,
            index * 2.1};
}

} // namespace nuvra::bench
