/*
 * Finds the review's widgets for tests by searching the object tree under the given widget. Most
 * lookups pass an object name and a type to one template, so a widget that has been renamed, has
 * another type or has not been built yet comes back as null. The two audio player lookups go by
 * type alone, and the export menu is reached through the layout of a named slot. Nothing is
 * cached, so each call sees the tree as it stands then, and the tree keeps ownership of what is
 * returned.
 */
#pragma once

// The review's parts as a person finds them on the screen, by the names they carry.
#include "meeting/AudioPlayerState.h"
#include "meeting/AudioPlayerView.h"
#include "meeting/SectionCard.h"
#include "ui/CelebrationEffect.h"

#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QToolButton>
#include <QWidget>

namespace nuvra::test::reviewPart {

// The search covers all levels below the review and needs both name and type to match: a plain
// QWidget called "titleLabel" is passed over when T is QLabel. Hidden widgets are found too, so a
// non-null result does not mean that anything is visible.
template <typename T> T* named(const QWidget& review, const char* name) {
    return review.findChild<T*>(QString::fromLatin1(name));
}

inline QLabel* titleLabel(const QWidget& review) {
    return named<QLabel>(review, "titleLabel");
}
inline QLabel* durationFigure(const QWidget& review) {
    return named<QLabel>(review, "durationFigure");
}
inline QLabel* segmentsFigure(const QWidget& review) {
    return named<QLabel>(review, "segmentsFigure");
}
inline QLabel* suggestionsFigure(const QWidget& review) {
    return named<QLabel>(review, "suggestionsFigure");
}
inline QPushButton* newMeetingButton(const QWidget& review) {
    return named<QPushButton>(review, "newMeetingButton");
}
inline QLineEdit* tagField(const QWidget& review) {
    return named<QLineEdit>(review, "tagField");
}
inline QWidget* tagsRow(const QWidget& review) {
    return named<QWidget>(review, "tagsRow");
}
inline CelebrationEffect* celebration(const QWidget& review) {
    return named<CelebrationEffect>(review, "celebration");
}
// Tells only whether the effect exists in the tree; it starts nothing and does not check
// visibility.
inline bool showCelebration(const QWidget& review) {
    return celebration(review) != nullptr;
}
// With no name given, the first descendant of this type is taken, whatever it is called.
inline AudioPlayerState* audioPlayerState(const QWidget& review) {
    return review.findChild<AudioPlayerState*>();
}
inline AudioPlayerView* audioPlayerView(const QWidget& review) {
    return review.findChild<AudioPlayerView*>();
}
// The summary, or in its place what went wrong with it.
inline SectionCard* summaryCard(const QWidget& review) {
    // The summary wins if both cards exist. A test that must tell them apart has to look at the
    // returned card's object name.
    if (auto* card = named<SectionCard>(review, "summaryCard"))
        return card;
    return named<SectionCard>(review, "summaryFailureCard");
}
inline SectionCard* actionItemsCard(const QWidget& review) {
    return named<SectionCard>(review, "actionItemsCard");
}
inline SectionCard* suggestionsCard(const QWidget& review) {
    return named<SectionCard>(review, "suggestionsCard");
}
inline SectionCard* chatCard(const QWidget& review) {
    return named<SectionCard>(review, "chatCard");
}
inline SectionCard* transcriptCard(const QWidget& review) {
    return named<SectionCard>(review, "transcriptCard");
}
inline QToolButton* previewToggle(const QWidget& review) {
    return named<QToolButton>(review, "previewToggle");
}
inline QTextBrowser* transcriptPreview(const QWidget& review) {
    return named<QTextBrowser>(review, "transcriptPreview");
}
// A message box is a window of its own, but findChild follows parents, so it is found as long as
// it hangs somewhere below the review.
inline QMessageBox* discardQuestion(const QWidget& review) {
    return named<QMessageBox>(review, "discardQuestion");
}
inline QMessageBox* alert(const QWidget& review) {
    return named<QMessageBox>(review, "reviewAlert");
}
inline QFileDialog* saveDialog(const QWidget& review) {
    return named<QFileDialog>(review, "saveFileDialog");
}
inline QWidget* meetingFileErrorRow(const QWidget& review) {
    return named<QWidget>(review, "meetingFileErrorRow");
}
inline QLabel* meetingFileErrorLabel(const QWidget& review) {
    return named<QLabel>(review, "meetingFileErrorLabel");
}
inline QPushButton* tryAgainButton(const QWidget& review) {
    return named<QPushButton>(review, "tryAgainButton");
}
inline QPushButton* saveAsButton(const QWidget& review) {
    return named<QPushButton>(review, "saveAsButton");
}
// The widget last placed beside "New Meeting".
inline QWidget* exportMenu(const QWidget& review) {
    QWidget* slot = named<QWidget>(review, "exportMenuSlot");
    // An empty layout must stop here: count() - 1 would be -1, and itemAt() gives null for that.
    if (!slot || !slot->layout() || slot->layout()->count() == 0)
        return nullptr;
    // With two items in the slot this takes index 1. The result is null when the last item is a
    // spacer or a nested layout.
    return slot->layout()->itemAt(slot->layout()->count() - 1)->widget();
}

} // namespace nuvra::test::reviewPart
