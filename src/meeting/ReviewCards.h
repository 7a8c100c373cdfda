#pragma once

#include "core/MeetingSession.h"

#include <QString>

#include <functional>

class QToolButton;
class QWidget;

namespace nuvra {

class SectionCard;

// The cards of the review, each built for one meeting in the look of `style` (the review: its font,
// palette and pixel ratio). A card with nothing to show is not built: null. Every meeting text is
// shown as plain text.
namespace ReviewCards {

SectionCard* summary(const MeetingSession& session, const QWidget& style);
// The summary's place when the provider failed it: what went wrong.
SectionCard* summaryFailure(const QString& error, const QWidget& style);
SectionCard* actionItems(const MeetingSession& session, const QWidget& style);
// By category, in the order of the live panel's sections.
SectionCard* suggestions(const MeetingSession& session, const QWidget& style);
SectionCard* chat(const MeetingSession& session, const QWidget& style);

struct Transcript {
    SectionCard* card = nullptr;
    // "Preview Transcript", and the folded place the preview goes into once it is first opened.
    QToolButton* previewToggle = nullptr;
    QWidget* previewHolder = nullptr;
};
// The figures, "Save as Markdown" and "Save as Text" (which call `save` with "md" or "txt") and the
// folded preview.
Transcript transcript(const MeetingSession& session, const QWidget& style,
                      std::function<void(const QString&)> save);

} // namespace ReviewCards

} // namespace nuvra
