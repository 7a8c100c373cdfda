/*
 * Picks, orders and groups suggestions for the list, and gives a category its colour and spoken
 * label. The functions keep no state; visibleSuggestions supplies the order that grouping then
 * preserves.
 */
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
    // The first suggestion of a category creates its entry. Fact A, question B, fact C become
    // question: B and fact: A, C.
    for (const Suggestion& suggestion : suggestions)
        groups[suggestion.category].append(suggestion);
    return groups;
}

QColor tint(SuggestionCategory category) {
    return NuvraTheme::categoryColor(int(category));
}

QString accessibleLabel(const Suggestion& suggestion) {
    return displayName(suggestion.category) + QStringLiteral(" suggestion: ") + suggestion.text;
}

} // namespace nuvra
