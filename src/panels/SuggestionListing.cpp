#include "panels/SuggestionListing.h"

#include "ui/NuvraTheme.h"

#include <algorithm>

namespace nuvra {

QList<Suggestion> visibleSuggestions(const MeetingSession& session, bool showArchived, bool newestFirst) {
    QList<Suggestion> listed = showArchived ? session.archivedSuggestions() : session.activeSuggestions();
    if (newestFirst)
        std::reverse(listed.begin(), listed.end());
    return listed;
}

QMap<SuggestionCategory, QList<Suggestion>> groupSuggestionsByCategory(const QList<Suggestion>& suggestions) {
    QMap<SuggestionCategory, QList<Suggestion>> groups;
    for (const Suggestion& suggestion : suggestions)
        groups[suggestion.category].append(suggestion);
    return groups;
}

QString displayName(SuggestionCategory category) {
    switch (category) {
    case SuggestionCategory::question:
        return QStringLiteral("Question");
    case SuggestionCategory::fact:
        return QStringLiteral("Fact");
    case SuggestionCategory::connection:
        return QStringLiteral("Connection");
    }
    return {};
}

QString symbolName(SuggestionCategory category) {
    switch (category) {
    case SuggestionCategory::question:
        return QStringLiteral("questionmark.bubble.fill");
    case SuggestionCategory::fact:
        return QStringLiteral("checkmark.seal.fill");
    case SuggestionCategory::connection:
        return QStringLiteral("link");
    }
    return {};
}

QColor tint(SuggestionCategory category) {
    return NuvraTheme::categoryColor(int(category));
}

QString accessibleLabel(const Suggestion& suggestion) {
    return displayName(suggestion.category) + QStringLiteral(" suggestion: ") + suggestion.text;
}

} // namespace nuvra
