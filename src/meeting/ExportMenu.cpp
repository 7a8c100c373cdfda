/*
 * Offers a meeting for export through a tool button with a drop-down menu: three file formats,
 * plus Notion and Linear while their tokens are set. A file export runs from save into
 * SaveFileFlow, which is handed a callback that produces the content. A service export runs from
 * exportToNotion or exportToLinear into a coroutine that outlives the click and ends in
 * finishNotion or finishLinear. One busy flag per service blocks a second run and sets the item's
 * text, so the menu is rebuilt after each change of a flag. Callbacks hold guarded pointers,
 * because the button or its window may be gone when a result arrives.
 */
#include "ExportMenu.h"

#include "PDFSummaryView.h"
#include "SaveFileFlow.h"

#include "core/AppSettings.h"
#include "core/BackgroundJob.h"
#include "core/MeetingMarkdown.h"
#include "core/MeetingPlainText.h"
#include "core/MeetingText.h"
#include "services/LinearExporter.h"
#include "services/NotionExporter.h"
#include "ui/SymbolIcon.h"

#include <QLabel>
#include <QMenu>
#include <QMessageBox>

#include <QCoro/QCoroTask>

namespace nuvra {

namespace {

// The message may carry a service's own words (an error it sent back), shown as written: a message
// box detects rich text in its informative text whatever its text format says.
void setPlainAlertMessage(QMessageBox* alert, const QString& message) {
    // The text has to be set first: Qt creates the informative label only once there is
    // informative text, so an earlier lookup on a new box would find nothing to switch to plain
    // text.
    alert->setInformativeText(message);
    if (auto* label = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
}

const char* const symbolProperty = "symbolName";

// The start in local time, or nothing for a meeting without one; each caller picks its own
// fallback.
std::optional<QDateTime> startOf(const MeetingSession& session) {
    if (!session.startTime)
        return std::nullopt;
    return session.startTime->toDateTime().toLocalTime();
}

struct FormatInfo {
    QString extension;
    QString name;
};

FormatInfo infoOf(ExportMenu::ExportFormat format) {
    switch (format) {
    case ExportMenu::ExportFormat::markdown:
        return {QStringLiteral("md"), QStringLiteral("Markdown")};
    case ExportMenu::ExportFormat::plainText:
        return {QStringLiteral("txt"), QStringLiteral("Plain Text")};
    case ExportMenu::ExportFormat::pdf:
        return {QStringLiteral("pdf"), QStringLiteral("PDF")};
    }
    // Reached only by a value outside the enum, which yields an empty extension and name.
    return {};
}

// The parameters are taken by value because the coroutine suspends while the request runs and the
// caller has long returned by then. The finish callback gets the guarded pointers as they are and
// decides itself what is left to report to.
QCoro::Task<> runNotionExport(QPointer<ExportMenu> menu, QPointer<QWidget> window, QUrl baseUrl,
                              QString token, QString parentPageID, QString title, QString markdown,
                              std::function<void(QPointer<ExportMenu>, QPointer<QWidget>, QString)> finish) {
    // The exporter belongs to the window, not the menu: the review may go while Notion answers, and
    // a window that goes ends the request instead of leaving it running.
    QPointer<NotionExporter> exporter = new NotionExporter(baseUrl, window.data());
    QCoro::Task<Result<void>> creating = exporter->createPage(token, parentPageID, title, markdown);
    const Result<void> created = co_await creating;
    // The window may have deleted the exporter, its child, during the wait; the guarded pointer is
    // null then.
    if (exporter)
        exporter->deleteLater();
    finish(menu, window,
           created ? QStringLiteral("Successfully exported to Notion.")
                   : QStringLiteral("Notion export failed: ") + created.error().description());
}

// Creates the issues one after another and stops at the first failure, so the created ones are
// always the leading items of the list and createdCount tells how far it got.
QCoro::Task<> runLinearExport(QPointer<ExportMenu> menu, QPointer<QWidget> window, QUrl baseUrl,
                              QString token, QString teamID, QStringList items,
                              std::function<void(QPointer<ExportMenu>, QPointer<QWidget>, QString)> finish) {
    QPointer<LinearExporter> exporter = new LinearExporter(baseUrl, window.data());
    const qsizetype count = items.size();
    qsizetype createdCount = 0;
    std::optional<QString> failure;
    for (const QString& item : items) {
        // Checked before each item, since the window can close during the previous wait and take
        // the exporter with it.
        if (!exporter) {
            failure = QStringLiteral("The window that started the export was closed.");
            break;
        }
        QCoro::Task<Result<void>> creating =
            exporter->createIssue(token, teamID, ExportMenu::linearIssueTitle(item));
        const Result<void> created = co_await creating;
        if (!created) {
            failure = created.error().description();
            break;
        }
        ++createdCount;
    }
    if (exporter)
        exporter->deleteLater();

    // With three items of which the second fails, createdCount is 1 and the message ends in "(1 of
    // 3 issue(s) were created before the failure.)". If the first fails, the count is left out.
    QString message;
    if (!failure) {
        message = QStringLiteral("Created %1 issue(s) in Linear.").arg(count);
    } else if (createdCount == 0) {
        message = QStringLiteral("Linear export failed: ") + *failure;
    } else {
        // Said, so that a retry does not blindly make the same issues again.
        message =
            QStringLiteral("Linear export failed: %1 (%2 of %3 issue(s) were created before the failure.)")
                .arg(*failure)
                .arg(createdCount)
                .arg(count);
    }
    finish(menu, window, message);
}

} // namespace

ExportMenu::Endpoints ExportMenu::defaultEndpoints() {
    return {NotionExporter::defaultBaseUrl(), LinearExporter::defaultBaseUrl()};
}

ExportMenu::ExportMenu(MeetingSession session, AppSettings* settings, QWidget* parent, Endpoints endpoints)
    : QToolButton(parent)
    , m_session(std::move(session))
    , m_settings(settings)
    , m_endpoints(std::move(endpoints)) {
    setObjectName(QStringLiteral("exportMenu"));
    setText(QStringLiteral("Export"));
    setIcon(SymbolIcon::icon(QStringLiteral("square.and.arrow.down")));
    SymbolIcon::tag(this, QStringLiteral("square.and.arrow.down"));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("exportMenuItems"));
    setMenu(m_menu);
    // Rebuilding just before the menu shows picks up tokens that were entered or removed in the
    // settings since the last build.
    connect(m_menu, &QMenu::aboutToShow, this, &ExportMenu::rebuildMenu);
    rebuildMenu();
}

// An export already under way keeps the content it was given at the click. The busy flags stay as
// they are too, so a service still at work on the previous meeting remains disabled for the new
// one.
void ExportMenu::setSession(MeetingSession session) {
    m_session = std::move(session);
    rebuildMenu();
}

void ExportMenu::rebuildMenu() {
    // The item that was clicked may be the one emitting right now: it goes later, unnamed.
    for (QAction* action : m_menu->actions()) {
        m_menu->removeAction(action);
        action->setObjectName(QString());
        if (action->parent() == m_menu)
            action->deleteLater();
    }
    // Adds one item under a fixed object name. The button is the connection's context object, so
    // the action cannot run once the button is destroyed.
    auto add = [this](const QString& name, const QString& text, const QString& symbol, auto action) {
        QAction* item = m_menu->addAction(SymbolIcon::icon(symbol), text);
        item->setObjectName(name);
        item->setProperty(symbolProperty, symbol);
        connect(item, &QAction::triggered, this, action);
        return item;
    };
    add(QStringLiteral("saveMarkdown"), QStringLiteral("Save as Markdown (.md)"),
        QStringLiteral("doc.richtext"), [this] { save(ExportFormat::markdown); });
    add(QStringLiteral("savePlainText"), QStringLiteral("Save as Plain Text (.txt)"),
        QStringLiteral("doc.plaintext"), [this] { save(ExportFormat::plainText); });
    add(QStringLiteral("savePDF"), QStringLiteral("Save as PDF (.pdf)"), QStringLiteral("doc.fill"),
        [this] { save(ExportFormat::pdf); });

    // Without settings, or with an empty token, a service's item is left out altogether rather
    // than shown disabled.
    const AppSettings* settings = m_settings.data();
    if (settings && !settings->notionAPIToken().isEmpty()) {
        m_menu->addSeparator()->setObjectName(QStringLiteral("notionDivider"));
        QAction* notion =
            add(QStringLiteral("exportNotion"),
                m_exportingNotion ? QStringLiteral("Exporting...") : QStringLiteral("Export to Notion"),
                QStringLiteral("square.and.arrow.up"), [this] { exportToNotion(); });
        notion->setEnabled(!m_exportingNotion);
    }
    if (settings && !settings->linearAPIToken().isEmpty()) {
        QAction* linear =
            add(QStringLiteral("exportLinear"),
                m_exportingLinear ? QStringLiteral("Exporting...") : QStringLiteral("Action Items to Linear"),
                QStringLiteral("checklist"), [this] { exportToLinear(); });
        // The same conditions that exportToLinear checks before it starts: no run in progress and
        // at least one action item.
        linear->setEnabled(!m_exportingLinear && !m_session.actionItems.isEmpty());
    }
}

QString ExportMenu::proposedFileName(const MeetingSession& session, ExportFormat format) {
    const std::optional<QDateTime> start = startOf(session);
    return SaveFileFlow::proposedFileName(session.title.isEmpty() ? QStringLiteral("Nuvra") : session.title,
                                          SaveFileFlow::fileStamp(start.value_or(QDateTime())),
                                          infoOf(format).extension);
}

// A meeting without a start time is dated with the current moment here, while proposedFileName
// passes an invalid date-time on to fileStamp.
QString ExportMenu::notionPageTitle(const MeetingSession& session, const QLocale& locale) {
    const std::optional<QDateTime> start = startOf(session);
    return MeetingText::exportTitle(session) + QStringLiteral(" — ") +
           MeetingText::displayDate(start.value_or(QDateTime::currentDateTime()), locale);
}

QString ExportMenu::linearIssueTitle(const QString& actionItem) {
    return MeetingText::actionItemDisplay(actionItem);
}

Result<void> ExportMenu::exportPDF(const MeetingSession& session, const QString& path) {
    return PDFSummaryView::writePdf(session, path);
}

void ExportMenu::save(ExportFormat format) {
    const FormatInfo info = infoOf(format);
    // The file holds the meeting of the click, whatever the review shows by the time the user
    // confirms.
    const MeetingSession copy = m_session;
    SaveFileFlow::Request request;
    request.title = QStringLiteral("Export ") + info.name;
    request.proposedName = proposedFileName(copy, format);
    request.extension = info.extension;
    request.formatName = info.name;
    const QPointer<ExportMenu> menu(this);
    // The window is taken at the click, because the button can no longer be asked for it once it
    // is gone.
    const QPointer<QWidget> owningWindow(window());
    // For the two text formats the returned result is that of the write itself. For PDF it only
    // says that the job was handed over; a failure comes later through the job's own callback.
    request.write = [copy, format, menu, owningWindow](const QString& path) -> Result<void> {
        switch (format) {
        case ExportFormat::markdown:
            return SaveFileFlow::writeText(path, MeetingMarkdown::exportDocument(copy));
        case ExportFormat::plainText:
            return SaveFileFlow::writeText(path, MeetingPlainText::exportDocument(copy));
        case ExportFormat::pdf:
            // Painting the page of a long meeting holds a thread for a fifth of a second, so it runs
            // on the pool; its failure is reported like a text file's, on the window of the click.
            BackgroundJob::run(
                [copy, path] {
                    // Works only on the captured copies of the meeting and the path, so the pool
                    // thread touches no widget. An empty string stands for success in the result
                    // passed back.
                    const Result<void> written = exportPDF(copy, path);
                    return written ? QString() : written.error().description();
                },
                owningWindow.data(),
                [menu, owningWindow](const QString& failure) {
                    if (failure.isEmpty())
                        return;
                    const QString message = QStringLiteral("Failed to save file: ") + failure;
                    if (menu)
                        menu->report(message);
                    else
                        showExportAlert(owningWindow, message);
                });
            return {};
        }
        return {};
    };
    request.reportFailure = [menu](const QString& message) {
        if (menu)
            menu->report(message);
    };
    SaveFileFlow::open(this, std::move(request));
}

void ExportMenu::exportToNotion() {
    const AppSettings* settings = m_settings.data();
    if (!settings || m_exportingNotion)
        return;
    // Set before the coroutine is called, because a QCoro task starts running at once and may
    // reach finishNotion before the call returns; setting the flag afterwards could leave the item
    // disabled for good. The returned task is dropped on purpose: the coroutine carries on without
    // it.
    m_exportingNotion = true;
    rebuildMenu();
    runNotionExport(QPointer(this), QPointer<QWidget>(window()), m_endpoints.notion,
                    settings->notionAPIToken(), settings->notionParentPageID(), notionPageTitle(m_session),
                    MeetingMarkdown::exportDocument(m_session), &ExportMenu::finishNotion);
}

// Follows the same order as exportToNotion: guard, flag, rebuild, then start. The list of action
// items is copied into the coroutine, so a later setSession does not alter the run.
void ExportMenu::exportToLinear() {
    const AppSettings* settings = m_settings.data();
    if (!settings || m_exportingLinear || m_session.actionItems.isEmpty())
        return;
    m_exportingLinear = true;
    rebuildMenu();
    runLinearExport(QPointer(this), QPointer<QWidget>(window()), m_endpoints.linear,
                    settings->linearAPIToken(), settings->linearTeamID(), m_session.actionItems,
                    &ExportMenu::finishLinear);
}

// The flag is cleared before the rebuild, which reads it to restore the item's text and enable it.
// If the button is gone there is no state to reset, and the message goes straight to the window
// the export started from.
void ExportMenu::finishNotion(QPointer<ExportMenu> menu, QPointer<QWidget> window, const QString& message) {
    if (menu) {
        menu->m_exportingNotion = false;
        menu->rebuildMenu();
        menu->report(message);
    } else {
        showExportAlert(window, message);
    }
}

void ExportMenu::finishLinear(QPointer<ExportMenu> menu, QPointer<QWidget> window, const QString& message) {
    if (menu) {
        menu->m_exportingLinear = false;
        menu->rebuildMenu();
        menu->report(message);
    } else {
        showExportAlert(window, message);
    }
}

void ExportMenu::report(const QString& message) {
    showExportAlert(window(), message);
}

// Keeps at most one open export alert per window, found by its object name among the direct
// children. Returns null, showing nothing, when the window no longer exists.
QMessageBox* ExportMenu::showExportAlert(QWidget* window, const QString& message) {
    if (!window)
        return nullptr;
    auto* alert = window->findChild<QMessageBox*>(QStringLiteral("exportAlert"), Qt::FindDirectChildrenOnly);
    if (!alert) {
        alert = new QMessageBox(window);
        alert->setObjectName(QStringLiteral("exportAlert"));
        alert->setWindowTitle(QStringLiteral("Export"));
        alert->setIcon(QMessageBox::NoIcon);
        alert->setTextFormat(Qt::PlainText);
        alert->setStandardButtons(QMessageBox::NoButton);
        alert->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        alert->setText(QStringLiteral("Export"));
        // The name is cleared because deleteLater leaves the closed alert alive for a while: a
        // result arriving in between must not find it and write into a box nobody sees, but build
        // a new one.
        QObject::connect(alert, &QDialog::finished, alert, [alert] {
            alert->setObjectName(QString());
            alert->deleteLater();
        });
        setPlainAlertMessage(alert, message);
        // Opens without blocking, so the caller goes on while the alert is up and a second result
        // can still reach it.
        alert->open();
    } else {
        // The later result replaces the earlier one's message.
        setPlainAlertMessage(alert, message);
    }
    return alert;
}

} // namespace nuvra
