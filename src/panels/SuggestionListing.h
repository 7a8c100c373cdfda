#pragma once

#include "core/MeetingSession.h"
#include "core/Suggestion.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QString>

namespace nuvra {

// The rules by which every view of the live suggestions picks, orders and groups them, and how a
// category is tinted and announced. Pure functions of the session and a view's own flags.

// The archived suggestions when showArchived, else the active ones, in order of arrival; reversed
// when newestFirst. Never sorted by anything else.
QList<Suggestion> visibleSuggestions(const MeetingSession& session, bool showArchived, bool newestFirst);

// The suggestions of each category in the order given; a category without one has no entry. The
// map's order (question, fact, connection) is the order of the sections.
QMap<SuggestionCategory, QList<Suggestion>> groupSuggestionsByCategory(const QList<Suggestion>& suggestions);

// A category's name and symbol come from core/Suggestion.h, which the review, the exports and the
// PDF page share. Its tint: blue, green, purple of the theme.
QColor tint(SuggestionCategory category);
// What a screen reader says for a suggestion's card: "Question suggestion: " and its text.
QString accessibleLabel(const Suggestion& suggestion);

} // namespace nuvra
