#pragma once

#include "core/MeetingSession.h"
#include "core/Result.h"

#include <QDateTime>
#include <QLocale>
#include <QPointer>
#include <QToolButton>
#include <QUrl>

class QMenu;
class QMessageBox;

namespace nuvra {

class AppSettings;

// The review's "Export" menu of a finished meeting: save it as Markdown, plain text or a PDF summary
// through a save dialog, create a Notion page from it, and turn each action item into a Linear
// issue. The integrations are offered only with their tokens set.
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
    const MeetingSession& session() const { return m_session; }

    // The two file renderings; pure, so no menu is needed to call them.
    static QString markdown(const MeetingSession& session);
    static QString plainText(const MeetingSession& session);

    // The date as the renderings and the Notion title show it: the locale's long date without the
    // weekday and its short time ("March 9, 2026 at 2:05 PM" in US English).
    static QString displayDate(const QDateTime& moment, const QLocale& locale = QLocale());
    static QString proposedFileName(const MeetingSession& session, ExportFormat format);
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

    bool isExportingNotion() const { return m_exportingNotion; }
    bool isExportingLinear() const { return m_exportingLinear; }
    // The message of the last reported result; empty until one was reported.
    QString exportResult() const { return m_exportResult; }

    // The menu as it is built for the current copy and settings each time it opens.
    QMenu* exportMenu() const { return m_menu; }
    void rebuildMenu();

    // Shows `message` in the "Export" alert of `window`, replacing the message of an alert already
    // open there.
    static QMessageBox* showExportAlert(QWidget* window, const QString& message);

private:
    void report(const QString& message);
    static void finishNotion(QPointer<ExportMenu> menu, QPointer<QWidget> window, const QString& message);
    static void finishLinear(QPointer<ExportMenu> menu, QPointer<QWidget> window, const QString& message);

    MeetingSession m_session;
    QPointer<AppSettings> m_settings;
    Endpoints m_endpoints;
    QMenu* m_menu = nullptr;
    bool m_exportingNotion = false;
    bool m_exportingLinear = false;
    QString m_exportResult;
};

} // namespace nuvra
