#pragma once

#include "core/MeetingSession.h"
#include "core/Result.h"

#include <QLocale>
#include <QPointer>
#include <QToolButton>
#include <QUrl>

class QMenu;
class QMessageBox;

namespace nuvra {

class AppSettings;

// The review's "Export" menu of a finished meeting: save it as Markdown, plain text (both rendered in
// core/MeetingMarkdown.h and core/MeetingPlainText.h) or a PDF summary through a save dialog, create a
// Notion page from it, and turn each action item into a Linear issue. The integrations are offered
// only with their tokens set. The menu's items (QToolButton::menu()) are built anew each time it
// opens.
//
// The menu works on the copy of the meeting the review last handed it; a save writes the copy of
// the click, and a running export keeps the copy it started with. An integration export outlives
// the menu: it holds only the window that was the menu's at the click, and reports there, in the
// one "Export" alert, even when the review has gone meanwhile.
class ExportMenu : public QToolButton {
    Q_OBJECT

public:
    enum class ExportFormat { markdown, plainText, pdf };

    struct Endpoints {
        QUrl notion;
        QUrl linear;
    };
    static Endpoints defaultEndpoints();

    // `settings` may be null: then neither integration is offered.
    ExportMenu(MeetingSession session, AppSettings* settings, QWidget* parent = nullptr,
               Endpoints endpoints = defaultEndpoints());

    // The review hands a new copy whenever its session changes; running exports and the alert stay.
    void setSession(MeetingSession session);

    static QString proposedFileName(const MeetingSession& session, ExportFormat format);
    // The meeting's title, else "Meeting Notes", and its start as the exports show it.
    static QString notionPageTitle(const MeetingSession& session, const QLocale& locale = QLocale());
    // The action item as a Linear issue's title: without one leading "- [ ] " or "- ".
    static QString linearIssueTitle(const QString& actionItem);

    // Writes the PDF summary of `session` to `path`, whole or not at all.
    static Result<void> exportPDF(const MeetingSession& session, const QString& path);

    // Opens the save dialog of `format` for the current copy; returns nothing, reports a failed write
    // in the alert.
    void save(ExportFormat format);
    void exportToNotion();
    void exportToLinear();

    // Shows `message` in the "Export" alert of `window`, replacing the message of an alert already
    // open there.
    static QMessageBox* showExportAlert(QWidget* window, const QString& message);

private:
    // The menu is built for the current copy and settings each time it opens.
    void rebuildMenu();
    void report(const QString& message);
    static void finishNotion(QPointer<ExportMenu> menu, QPointer<QWidget> window, const QString& message);
    static void finishLinear(QPointer<ExportMenu> menu, QPointer<QWidget> window, const QString& message);

    MeetingSession m_session;
    QPointer<AppSettings> m_settings;
    Endpoints m_endpoints;
    QMenu* m_menu = nullptr;
    bool m_exportingNotion = false;
    bool m_exportingLinear = false;
};

} // namespace nuvra
