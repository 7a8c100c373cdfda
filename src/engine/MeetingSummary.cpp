#include "engine/MeetingSummary.h"

namespace nuvra {

namespace {

const QString actionItemsHeading = QStringLiteral("## Action Items");
const QString summaryHeading = QStringLiteral("## Summary");

} // namespace

QString MeetingSummary::prompt() {
    return QStringList{
        QStringLiteral("You are a meeting assistant. Given the transcript below, produce:"),
        QStringLiteral("1. A concise summary (3-5 bullet points)"),
        QStringLiteral("2. Action items (if any), each as \"- [ ] Who: What by When\""),
        QString(),
        QStringLiteral("Format your response exactly as:"),
        summaryHeading,
        QStringLiteral("- bullet point"),
        QString(),
        actionItemsHeading,
        QStringLiteral("- [ ] item"),
    }
        .join(u'\n');
}

void MeetingSummary::apply(const QString& reply, MeetingSession& session) {
    const QStringList parts = reply.split(actionItemsHeading, Qt::KeepEmptyParts, Qt::CaseSensitive);

    QString summary = parts.first();
    summary.remove(summaryHeading, Qt::CaseSensitive);
    session.summary = summary.trimmed();

    // Anything after a second heading is the model wandering off; only the first list counts.
    if (parts.size() < 2)
        return;
    for (const QString& line : parts.at(1).split(u'\n')) {
        const QString item = line.trimmed();
        if (!item.isEmpty())
            session.actionItems.append(item);
    }
}

} // namespace nuvra
