// The review's export menu, on a host window of its own: the Markdown and plain-text renderings,
// the items as the settings and the meeting give them, saving each format through Qt's file dialog
// filled as a user fills it, and Notion and Linear against the loopback server.
#include "AppearanceRows.h"
#include "ExportFixtures.h"
#include "LoopbackHttpServer.h"
#include "MemoryKeychain.h"
#include "SaveDialogs.h"
#include "SettingsScope.h"
#include "TestRunner.h"
#include "Waiting.h"

#include "core/AppSettings.h"
#include "core/MeetingMarkdown.h"
#include "core/MeetingPlainText.h"
#include "core/MeetingText.h"
#include "meeting/ExportMenu.h"
#include "ui/NuvraTheme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace nuvra;
using namespace nuvra::test;

// Lets a whole MeetingSession travel through a QTest data column, as renderings_data() needs.
Q_DECLARE_METATYPE(nuvra::MeetingSession)

namespace {

// Canned success bodies for the loopback server: this one answers a Notion page request, the next
// a Linear issue request.
const QByteArray pageCreated = R"({"object":"page","id":"59833787-2cf9-4fdf-8782-e53db20768a5"})";
const QByteArray issueCreated =
    R"({"data":{"issueCreate":{"success":true,"issue":{"id":"9f1c","title":"x"}}}})";

// One menu entry reduced to what the tests compare. The symbol is read from a dynamic property of
// the action, not from its icon.
struct Item {
    QString name;
    QString text;
    QString symbol;
    bool enabled;
    bool operator==(const Item&) const = default;
};

// Lists the actions in menu order. A separator becomes an entry named "divider" that counts as
// enabled, so that it can be matched against the divider row in items().
QList<Item> itemsOf(QMenu* menu) {
    QList<Item> items;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            items << Item{QStringLiteral("divider"), {}, {}, true};
        else
            items << Item{action->objectName(), action->text(), action->property("symbolName").toString(),
                          action->isEnabled()};
    }
    return items;
}

// Turns the entries into lines such as "savePDF|Save as PDF (.pdf)|doc.fill|1", so that a failed
// comparison prints both menus as readable text.
QString describe(const QList<Item>& items) {
    QStringList lines;
    for (const Item& item : items)
        lines << QStringLiteral("%1|%2|%3|%4").arg(item.name, item.text, item.symbol).arg(item.enabled);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class ExportMenuTest : public QObject {
    Q_OBJECT

    // The review's window as far as the menu knows it: a top-level window that holds the menu.
    struct Host {
        // The window owns the menu as its child. The menu is held by QPointer because some tests
        // delete it early; the pointer then reads null, and the window has nothing left to delete.
        QWidget window;
        QPointer<ExportMenu> menu;
    };

    // Builds the window with its menu and shows it. The settings may be null and are not owned, so
    // they must outlive the host. Both service addresses point at the same loopback server, and a
    // handler that serves both tells them apart by the request path.
    std::unique_ptr<Host> host(MeetingSession session, AppSettings* settings) {
        auto made = std::make_unique<Host>();
        auto* layout = new QVBoxLayout(&made->window);
        made->menu = new ExportMenu(std::move(session), settings, &made->window,
                                    {m_server->baseUrl(), m_server->baseUrl()});
        layout->addWidget(made->menu);
        made->window.resize(400, 200);
        made->window.show();
        return made;
    }

    // The alert is looked for among the window's direct children only. It belongs to the window
    // and not to the menu, which is why it can still appear after the menu has been deleted.
    QMessageBox* alertOf(QWidget& window) {
        return window.findChild<QMessageBox*>(QStringLiteral("exportAlert"), Qt::FindDirectChildrenOnly);
    }

    // The file dialog hangs below the menu in the object tree, so deleting the menu also deletes
    // an open dialog.
    QFileDialog* dialogOf(ExportMenu* menu) { return menu->findChild<QFileDialog*>(); }

    // The item as the menu shows it when it opens next.
    QAction* openedItem(ExportMenu* menu, const QString& item) {
        // Emitting aboutToShow by hand makes the menu refill itself without appearing on screen.
        // Look an action up again after each opening rather than keeping its pointer, since the
        // refill may replace it.
        Q_EMIT menu->menu()->aboutToShow();
        return menu->menu()->findChild<QAction*>(item);
    }

    // A running export's item reads "Exporting..." and takes no click.
    bool isExporting(ExportMenu* menu, const QString& item) {
        // An item that is absent counts as not exporting, so a negated check passes for a missing
        // item as well.
        QAction* action = openedItem(menu, item);
        return action && action->text() == QLatin1String("Exporting...") && !action->isEnabled();
    }

    // Returns an empty string while there is no alert, so QTRY_COMPARE can poll it from before the
    // alert appears.
    QString alertText(QWidget& window) {
        QMessageBox* alert = alertOf(window);
        return alert ? alert->informativeText() : QString();
    }

    // Clicks an item as a user would after opening the menu, and insists that it exists and is
    // enabled. A failed check returns from this helper only: the test is marked as failed, but its
    // next line still runs.
    void trigger(ExportMenu* menu, const QString& item) {
        QAction* action = openedItem(menu, item);
        QVERIFY2(action, qPrintable(item));
        QVERIFY(action->isEnabled());
        action->trigger();
    }

    // The settings are built on the scope's defaults, so the scope comes first and cleanup()
    // releases it last.
    std::unique_ptr<SettingsScope> m_scope;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<LoopbackHttpServer> m_server;

private Q_SLOTS:
    void initTestCase() {
        // With Qt's own dialogs the file dialog is an ordinary widget tree that the tests can
        // find, read and fill; a native one would be out of their reach.
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        // Expected texts such as "March 9, 2026 at 2:05 PM" depend on the default locale, so it is
        // fixed here instead of being taken from the machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void init() {
        m_scope = std::make_unique<SettingsScope>();
        m_settings = std::make_unique<AppSettings>(m_scope->defaults(), std::make_shared<MemoryKeychain>());
        // The tokens the settings load from the keychain would otherwise overwrite the test's.
        QSignalSpy loaded(m_settings.get(), &AppSettings::keysLoaded);
        // wait() runs the event loop until the keys are loaded, or fails after five seconds. Tests
        // may set their own tokens only after this point.
        QVERIFY(loaded.wait(5000));
        // QTest calls init() before each data row as well, so every row starts with a request
        // count of zero and no replies left over from another.
        m_server = std::make_unique<LoopbackHttpServer>();
        QVERIFY2(m_server->listen(), "the loopback server must listen for these tests to mean anything");
    }
    void cleanup() {
        // Released in the reverse order of init(): the settings must go before the scope whose
        // defaults they use.
        m_server.reset();
        m_settings.reset();
        m_scope.reset();
    }

    void displayDate() {
        QCOMPARE(MeetingText::displayDate(exportStart()), QStringLiteral("March 9, 2026 at 2:05 PM"));
        // A locale passed explicitly wins over the default set in initTestCase(), and it changes
        // the order, the month name and the clock: 2:05 PM becomes 14:05.
        QCOMPARE(MeetingText::displayDate(exportStart(), QLocale(QLocale::German, QLocale::Germany)),
                 QStringLiteral("9. März 2026, 14:05"));
    }

    void notionTitles() {
        // With no title the page is named "Meeting Notes", followed by the meeting's start.
        MeetingSession untitled = meetingLasting(60);
        QCOMPARE(ExportMenu::notionPageTitle(untitled),
                 QStringLiteral("Meeting Notes — March 9, 2026 at 2:05 PM"));
        // With no start time the title falls back to the present moment. Only the beginning, up to
        // the date, is compared, because the time of day cannot be known in advance.
        MeetingSession unstarted;
        unstarted.title = QStringLiteral("Stand-up");
        const QString title = ExportMenu::notionPageTitle(unstarted);
        QVERIFY2(title.startsWith(QStringLiteral("Stand-up — ") +
                                  QLocale().toString(QDate::currentDate(), QStringLiteral("MMMM d, yyyy"))),
                 qPrintable(title));
    }

    // Each row holds a meeting and both complete documents, so a stray blank line or a heading
    // over an empty section fails the row.
    void renderings_data() {
        QTest::addColumn<MeetingSession>("session");
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("plainText");

        // A default meeting has no start, so the date line is left out and the duration reads
        // 00:00. Only the Markdown counts the segments.
        QTest::newRow("empty")
            << MeetingSession() << QStringLiteral("# Meeting Notes\n\n**Duration:** 00:00\n**Segments:** 0\n")
            << QStringLiteral("MEETING NOTES\n========================================\nDuration: 00:00\n");

        // The suggestions come out as question, fact, connection, although the fixture adds the
        // fact first: the export sorts by category. The plain text upper-cases the title and
        // leaves the suggestions out, and neither document contains a transcript line.
        QTest::newRow("full") << fullMeeting() << QStringLiteral(R"(# Q3/Q4 Planning

**Date:** March 9, 2026 at 2:05 PM
**Duration:** 42:17
**Segments:** 12

## Summary

Budget approved for Q3
- Hiring paused until October

## Action Items

- [ ] Send the deck to Dana
- Book the offsite

## AI Suggestions

### Question
- Who owns the hiring plan?

### Fact
- Q3 budget is 1.2M

### Connection
- Links to the 2025 offsite notes

## Live Chat

**Q:** What did we decide on hiring?

**A:** Hiring is paused until October.

**Q:** Who sends the deck?

**A:** Dana receives it from you.
)") << QStringLiteral(R"(Q3/Q4 PLANNING
========================================
Date: March 9, 2026 at 2:05 PM
Duration: 42:17

SUMMARY
----------------------------------------
Budget approved for Q3
- Hiring paused until October

ACTION ITEMS
----------------------------------------
- [ ] Send the deck to Dana
- Book the offsite

LIVE CHAT
----------------------------------------
Q: What did we decide on hiring?
A: Hiring is paused until October.

Q: Who sends the deck?
A: Dana receives it from you.
)");

        // Starts from the full meeting and strips everything but the utterances. The Markdown must
        // still count 12 segments, which shows that the count does not depend on the times.
        MeetingSession noStart = fullMeeting();
        noStart.startTime.reset();
        noStart.endTime.reset();
        noStart.summary.reset();
        noStart.actionItems.clear();
        noStart.suggestions.clear();
        noStart.chatMessages.clear();
        noStart.title = QStringLiteral("Stand-up");
        QTest::newRow("no start time")
            << noStart << QStringLiteral("# Stand-up\n\n**Duration:** 00:00\n**Segments:** 12\n")
            << QStringLiteral("STAND-UP\n========================================\nDuration: 00:00\n");

        // 75 * 60 + 5.9 is 4505.9 seconds and prints as 75:05: the fraction is dropped, not
        // rounded up to 06, and minutes run past 59 instead of turning into hours.
        MeetingSession long75 = meetingLasting(75 * 60 + 5.9);
        QTest::newRow("75:05") << long75
                               << QStringLiteral("# Meeting Notes\n\n**Date:** March 9, 2026 at 2:05 PM\n"
                                                 "**Duration:** 75:05\n**Segments:** 0\n")
                               << QStringLiteral("MEETING NOTES\n========================================\n"
                                                 "Date: March 9, 2026 at 2:05 PM\nDuration: 75:05\n");

        MeetingSession emptySummary = meetingLasting(60);
        // The optional now holds a value, but an empty one. It must be treated like a missing
        // summary, without a heading over nothing.
        emptySummary.summary = QString();
        QTest::newRow("summary present but empty")
            << emptySummary
            << QStringLiteral("# Meeting Notes\n\n**Date:** March 9, 2026 at 2:05 PM\n**Duration:** 01:00\n"
                              "**Segments:** 0\n")
            << QStringLiteral("MEETING NOTES\n========================================\n"
                              "Date: March 9, 2026 at 2:05 PM\nDuration: 01:00\n");

        MeetingSession connections = meetingLasting(60);
        // Categories without suggestions get no heading, an archived suggestion is exported like
        // the others, and the asterisks in the text are not escaped.
        connections.suggestions = {
            suggestion(SuggestionCategory::connection, QStringLiteral("Ties to *last* week")),
            suggestion(SuggestionCategory::connection, QStringLiteral("Archived too"), true)};
        QTest::newRow("only connections")
            << connections
            << QStringLiteral(
                   "# Meeting Notes\n\n**Date:** March 9, 2026 at 2:05 PM\n**Duration:** 01:00\n"
                   "**Segments:** 0\n\n## AI Suggestions\n\n### Connection\n- Ties to *last* week\n"
                   "- Archived too\n")
            << QStringLiteral("MEETING NOTES\n========================================\n"
                              "Date: March 9, 2026 at 2:05 PM\nDuration: 01:00\n");

        MeetingSession checkboxes = meetingLasting(60);
        // Action items are written exactly as stored: the checkboxes and the HTML tags stay, and
        // an item without a list marker is not given one.
        checkboxes.actionItems = {QStringLiteral("- [ ] Send <b>notes</b>"), QStringLiteral("- [x] Done"),
                                  QStringLiteral("Call the supplier")};
        QTest::newRow("checkbox prefixes kept")
            << checkboxes
            << QStringLiteral("# Meeting Notes\n\n**Date:** March 9, 2026 at 2:05 PM\n**Duration:** 01:00\n"
                              "**Segments:** 0\n\n## Action Items\n\n- [ ] Send <b>notes</b>\n- [x] Done\n"
                              "Call the supplier\n")
            << QStringLiteral(
                   "MEETING NOTES\n========================================\n"
                   "Date: March 9, 2026 at 2:05 PM\nDuration: 01:00\n\nACTION ITEMS\n"
                   "----------------------------------------\n- [ ] Send <b>notes</b>\n- [x] Done\n"
                   "Call the supplier\n");

        MeetingSession accented = meetingLasting(60);
        // Upper-casing must follow Unicode: the accents are kept and "straße" grows by one letter
        // to "STRASSE". The line under the title keeps its fixed length whatever the title's.
        accented.title = QStringLiteral("réunion à l'école straße");
        QTest::newRow("lower-case accented title")
            << accented
            << QStringLiteral("# réunion à l'école straße\n\n**Date:** March 9, 2026 at 2:05 PM\n"
                              "**Duration:** 01:00\n**Segments:** 0\n")
            << QStringLiteral("RÉUNION À L'ÉCOLE STRASSE\n========================================\n"
                              "Date: March 9, 2026 at 2:05 PM\nDuration: 01:00\n");
    }
    void renderings() {
        QFETCH(MeetingSession, session);
        QFETCH(QString, markdown);
        QFETCH(QString, plainText);
        // Both renderings are made from the same session and compared in full, with no trimming of
        // whitespace or line ends.
        QCOMPARE(MeetingMarkdown::exportDocument(session), markdown);
        QCOMPARE(MeetingPlainText::exportDocument(session), plainText);
    }

    void proposedNames_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("pdf");
        // A slash would be read as a folder separator, so it becomes a hyphen. The start, 9 March
        // 2026 at 14:05:09, is appended as 2026-03-09_140509.
        QTest::newRow("slash") << QStringLiteral("Q3/Q4 Planning")
                               << QStringLiteral("Q3-Q4 Planning_2026-03-09_140509.md")
                               << QStringLiteral("Q3-Q4 Planning_2026-03-09_140509.pdf");
        // The product name stands in only when the title is empty.
        QTest::newRow("untitled") << QString() << QStringLiteral("Nuvra_2026-03-09_140509.md")
                                  << QStringLiteral("Nuvra_2026-03-09_140509.pdf");
        // Replacement does not make a title count as missing: "//" gives "--", not the fallback
        // name.
        QTest::newRow("only slashes") << QStringLiteral("//") << QStringLiteral("--_2026-03-09_140509.md")
                                      << QStringLiteral("--_2026-03-09_140509.pdf");
        // A title of spaces is not trimmed either, so the name begins with two spaces before the
        // underscore.
        QTest::newRow("spaces") << QStringLiteral("  ") << QStringLiteral("  _2026-03-09_140509.md")
                                << QStringLiteral("  _2026-03-09_140509.pdf");
    }
    void proposedNames() {
        QFETCH(QString, title);
        QFETCH(QString, markdown);
        QFETCH(QString, pdf);
        // The length of ten seconds plays no part in the name; only the title and the start do.
        MeetingSession session = meetingLasting(10);
        session.title = title;
        QCOMPARE(ExportMenu::proposedFileName(session, ExportMenu::ExportFormat::markdown), markdown);
        QCOMPARE(ExportMenu::proposedFileName(session, ExportMenu::ExportFormat::pdf), pdf);
    }

    // Rows vary what decides the extra items: whether there are settings at all, which tokens are
    // set, and whether the meeting has action items.
    void items_data() {
        QTest::addColumn<bool>("withSettings");
        QTest::addColumn<QString>("notionToken");
        QTest::addColumn<QString>("linearToken");
        QTest::addColumn<bool>("actionItems");
        QTest::addColumn<QStringList>("names");
        const QStringList saves = {QStringLiteral("saveMarkdown"), QStringLiteral("savePlainText"),
                                   QStringLiteral("savePDF")};
        // Both tokens are set here, yet the menu gets no settings object, so only the three saves
        // may show.
        QTest::newRow("no settings") << false << QStringLiteral("n") << QStringLiteral("l") << true << saves;
        QTest::newRow("no tokens") << true << QString() << QString() << true << saves;
        QTest::newRow("both") << true << QStringLiteral("n") << QStringLiteral("l") << true
                              << saves + QStringList{QStringLiteral("divider"),
                                                     QStringLiteral("exportNotion"),
                                                     QStringLiteral("exportLinear")};
        // The divider comes with the Notion item and not with the group as a whole, so a Linear
        // token alone adds its item directly below the saves.
        QTest::newRow("Linear only, no divider") << true << QString() << QStringLiteral("l") << true
                                                 << saves + QStringList{QStringLiteral("exportLinear")};
        QTest::newRow("Notion only") << true << QStringLiteral("n") << QString() << false
                                     << saves + QStringList{QStringLiteral("divider"),
                                                            QStringLiteral("exportNotion")};
        // Without action items the Linear item stays listed; items() expects it to be disabled.
        QTest::newRow("Linear without action items") << true << QString() << QStringLiteral("l") << false
                                                     << saves + QStringList{QStringLiteral("exportLinear")};
    }
    void items() {
        QFETCH(bool, withSettings);
        QFETCH(QString, notionToken);
        QFETCH(QString, linearToken);
        QFETCH(bool, actionItems);
        QFETCH(QStringList, names);
        // The tokens are stored even in the row without settings, which proves that the menu
        // leaves them alone when it is given null.
        m_settings->setNotionAPIToken(notionToken);
        m_settings->setLinearAPIToken(linearToken);
        MeetingSession session = fullMeeting();
        if (!actionItems)
            session.actionItems.clear();
        auto made = host(session, withSettings ? m_settings.get() : nullptr);
        ExportMenu* menu = made->menu;
        QCOMPARE(menu->text(), QStringLiteral("Export"));
        QCOMPARE(menu->property("symbolName").toString(), QStringLiteral("square.and.arrow.down"));
        QCOMPARE(menu->popupMode(), QToolButton::InstantPopup);

        // Built anew each time the menu opens.
        menu->menu()->popup(menu->mapToGlobal(QPoint(0, menu->height())));
        // popup() returns at once, unlike exec(), so the test can inspect the menu while it is
        // open.
        QVERIFY(menu->menu()->isVisible());
        // The complete menu in its expected order. Only the Linear entry's enabled state varies,
        // following whether the meeting has action items.
        const QList<Item> all = {
            {QStringLiteral("saveMarkdown"), QStringLiteral("Save as Markdown (.md)"),
             QStringLiteral("doc.richtext"), true},
            {QStringLiteral("savePlainText"), QStringLiteral("Save as Plain Text (.txt)"),
             QStringLiteral("doc.plaintext"), true},
            {QStringLiteral("savePDF"), QStringLiteral("Save as PDF (.pdf)"), QStringLiteral("doc.fill"),
             true},
            {QStringLiteral("divider"), {}, {}, true},
            {QStringLiteral("exportNotion"), QStringLiteral("Export to Notion"),
             QStringLiteral("square.and.arrow.up"), true},
            {QStringLiteral("exportLinear"), QStringLiteral("Action Items to Linear"),
             QStringLiteral("checklist"), actionItems},
        };
        // The row's names only select from the table above; the order and the remaining fields
        // come from the table. A new item therefore needs an entry in both places.
        QList<Item> expected;
        for (const Item& item : all)
            if (names.contains(item.name))
                expected << item;
        QCOMPARE(describe(itemsOf(menu->menu())), describe(expected));
        menu->menu()->hide();

        // Tokens set later show on the next opening.
        if (withSettings && notionToken.isEmpty()) {
            // The menu was built before this token existed, so finding the item on the next
            // opening proves that the settings are read again each time.
            m_settings->setNotionAPIToken(QStringLiteral("later"));
            menu->menu()->popup(menu->mapToGlobal(QPoint(0, menu->height())));
            QVERIFY(menu->menu()->findChild<QAction*>(QStringLiteral("exportNotion")));
            menu->menu()->hide();
        }
    }

    // The format travels as an int and is cast back to ExportFormat in saves().
    void saves_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("filter");
        QTest::newRow("markdown") << int(ExportMenu::ExportFormat::markdown) << QStringLiteral("saveMarkdown")
                                  << QStringLiteral("Export Markdown") << QStringLiteral("Markdown (*.md)");
        QTest::newRow("plain text") << int(ExportMenu::ExportFormat::plainText)
                                    << QStringLiteral("savePlainText") << QStringLiteral("Export Plain Text")
                                    << QStringLiteral("Plain Text (*.txt)");
        QTest::newRow("pdf") << int(ExportMenu::ExportFormat::pdf) << QStringLiteral("savePDF")
                             << QStringLiteral("Export PDF") << QStringLiteral("PDF (*.pdf)");
    }
    void saves() {
        QFETCH(int, format);
        QFETCH(QString, item);
        QFETCH(QString, title);
        QFETCH(QString, filter);
        const auto exportFormat = ExportMenu::ExportFormat(format);
        QTemporaryDir folder;
        const MeetingSession clicked = fullMeeting();
        // The menu gets its own copy of the meeting, so the test can keep the clicked one
        // unchanged for the comparisons at the end.
        auto made = host(clicked, m_settings.get());
        trigger(made->menu, item);
        // The dialog opens without blocking: trigger() has returned while the dialog waits, which
        // is what lets the test change the session underneath it.
        QFileDialog* dialog = dialogOf(made->menu);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), title);
        // The dialog blocks only the window it belongs to, not the rest of the application.
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(dialog->nameFilters(), (QStringList{filter, QStringLiteral("All Files (*)")}));
        const QString proposed = proposedName(dialog);
        QCOMPARE(proposed, ExportMenu::proposedFileName(clicked, exportFormat));

        // The review changes under the open dialog: the file still holds the meeting of the click.
        MeetingSession changed = clicked;
        changed.title = QStringLiteral("Renamed later");
        changed.actionItems << QStringLiteral("Added later");
        made->menu->setSession(changed);

        const QString path = folder.filePath(proposed);
        // Choosing the proposed name inside the temporary folder keeps the test from writing
        // anywhere else.
        fill(dialog, path);
        // The PDF is painted on the pool.
        QTRY_VERIFY(QFile::exists(path));
        const QByteArray bytes = contentsOf(path);
        switch (exportFormat) {
        case ExportMenu::ExportFormat::markdown:
            // Compared byte for byte as UTF-8, against the meeting as it was at the click and not
            // against the renamed one.
            QCOMPARE(bytes, MeetingMarkdown::exportDocument(clicked).toUtf8());
            break;
        case ExportMenu::ExportFormat::plainText:
            QCOMPARE(bytes, MeetingPlainText::exportDocument(clicked).toUtf8());
            break;
        case ExportMenu::ExportFormat::pdf:
            // A PDF is not compared as a whole document; this checks that the file starts with the
            // format's signature.
            QVERIFY(bytes.startsWith("%PDF-"));
            QVERIFY(!bytes.contains("Renamed later"));
            break;
        }
        // A successful save stays silent: alerts after a save are for failures.
        QVERIFY(!alertOf(made->window));
    }

    // One row for a text format and one for the PDF, which is painted on the pool, so that both
    // ways of saving must bring their failure back to the window.
    void failedSaveIsReported_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("file");
        QTest::newRow("markdown") << QStringLiteral("saveMarkdown") << QStringLiteral("notes.md");
        QTest::newRow("pdf") << QStringLiteral("savePDF") << QStringLiteral("notes.pdf");
    }
    void failedSaveIsReported() {
        QFETCH(QString, item);
        QFETCH(QString, file);
        QTemporaryDir folder;
        // The target folder takes no new files, so the save fails for a real reason of the file
        // system.
        const QString readOnly = readOnlyFolder(folder);
        auto made = host(fullMeeting(), m_settings.get());
        trigger(made->menu, item);
        fill(dialogOf(made->menu), readOnly + QLatin1Char('/') + file);
        // The alert may come after a delay, since the PDF row fails on the pool, so this polls.
        QTRY_VERIFY(alertOf(made->window));
        QMessageBox* alert = alertOf(made->window);
        QVERIFY(alert);
        QCOMPARE(alert->windowTitle(), QStringLiteral("Export"));
        // Only the beginning is compared. It must name the file alone, without its folder, and the
        // reason after it is left open.
        QVERIFY2(alert->informativeText().startsWith(
                     QStringLiteral("Failed to save file: The file “%1”").arg(file)),
                 qPrintable(alert->informativeText()));
        QCOMPARE(alert->buttons().size(), 1);
        QCOMPARE(alert->buttons().first()->text(), QStringLiteral("OK"));
        QTest::mouseClick(alert->buttons().first(), Qt::LeftButton);
        // The alert must really go away after OK and not just be hidden, since alertOf() finds
        // hidden children too.
        QTRY_VERIFY(!alertOf(made->window));
        // QTemporaryDir removes the folder when it goes out of scope and needs write access for
        // that, so the owner's permissions are restored first.
        QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void reviewGoneUnderTheDialogWritesNothing() {
        QTemporaryDir folder;
        auto made = host(fullMeeting(), m_settings.get());
        trigger(made->menu, QStringLiteral("saveMarkdown"));
        // Held by QPointer, so the test can see the dialog disappear together with the menu.
        QPointer<QFileDialog> dialog = dialogOf(made->menu);
        QVERIFY(dialog);
        // Deleting a QObject deletes its children at once, so the next check needs no waiting.
        delete made->menu;
        QVERIFY(dialog.isNull());
        // Watches the folder for 300 ms while the event loop runs, so that a write started late
        // would still be caught.
        QVERIFY(test::holdsFor(300, [&] { return QDir(folder.path()).isEmpty(); }));
        QVERIFY(!alertOf(made->window));
    }

    void notion() {
        m_settings->setNotionAPIToken(QStringLiteral("secret_n0t10n"));
        m_settings->setNotionParentPageID(QStringLiteral("parent-1"));
        // The delay of 100 ms keeps the export running long enough for the checks of its
        // "Exporting..." state.
        m_server->enqueue(Reply::json(200, pageCreated).withDelay(100));
        MeetingSession session = fullMeeting();
        // Clearing the title has a second use: the session set later does have a title, so the
        // page title in the request also shows which copy was sent.
        session.title.clear();
        auto made = host(session, m_settings.get());
        trigger(made->menu, QStringLiteral("exportNotion"));

        // The item must be disabled as soon as the click returns, which rules out a second export
        // of the same kind.
        QVERIFY(isExporting(made->menu, QStringLiteral("exportNotion")));
        QAction* running = openedItem(made->menu, QStringLiteral("exportNotion"));
        QCOMPARE(running->text(), QStringLiteral("Exporting..."));
        QVERIFY(!running->isEnabled());
        // A new copy from the review keeps the running export's state.
        made->menu->setSession(fullMeeting());
        QVERIFY(isExporting(made->menu, QStringLiteral("exportNotion")));
        // Looked up without another opening, so this reads the item as the last refill left it.
        QCOMPARE(made->menu->menu()->findChild<QAction*>(QStringLiteral("exportNotion"))->text(),
                 QStringLiteral("Exporting..."));

        QTRY_VERIFY(alertOf(made->window));
        QCOMPARE(alertOf(made->window)->informativeText(),
                 QStringLiteral("Successfully exported to Notion."));
        // The running state must already be over when the alert is up, so the user can export
        // again straight away.
        QVERIFY(!isExporting(made->menu, QStringLiteral("exportNotion")));
        QCOMPARE(openedItem(made->menu, QStringLiteral("exportNotion"))->text(),
                 QStringLiteral("Export to Notion"));

        // One click sends one request; neither the new session nor the repeated openings of the
        // menu may send another.
        QCOMPARE(m_server->requestCount(), 1);
        const QJsonObject body = m_server->lastRequest().json().object();
        const QString title = body.value(QStringLiteral("properties"))
                                  .toObject()
                                  .value(QStringLiteral("title"))
                                  .toObject()
                                  .value(QStringLiteral("title"))
                                  .toArray()
                                  .at(0)
                                  .toObject()
                                  .value(QStringLiteral("text"))
                                  .toObject()
                                  .value(QStringLiteral("content"))
                                  .toString();
        // This is the title of the untitled meeting that was clicked. Had the export taken the
        // session set afterwards, it would begin with "Q3/Q4 Planning".
        QCOMPARE(title, QStringLiteral("Meeting Notes — March 9, 2026 at 2:05 PM"));
    }

    // The target column chooses how the export fails: "server" gets an answer with the given
    // status, "no id" stops before any request, and "closed" meets a port where nothing listens.
    // Status 0 marks the rows in which no answer is expected.
    void integrationErrors_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("Notion 401")
            << QStringLiteral("exportNotion") << QStringLiteral("server") << 401
            << QStringLiteral(
                   "Notion export failed: Notion API error (401): Invalid API token. Check your token in "
                   "Settings > Integrations.");
        QTest::newRow("Notion without parent page")
            << QStringLiteral("exportNotion") << QStringLiteral("no id") << 0
            << QStringLiteral(
                   "Notion export failed: No Notion parent page ID configured. Set it in Settings > "
                   "Integrations.");
        // The message ends in a space because the reason that follows comes from the network layer
        // and is not compared word for word.
        QTest::newRow("Notion, closed port") << QStringLiteral("exportNotion") << QStringLiteral("closed")
                                             << 0 << QStringLiteral("Notion export failed: Network error: ");
        QTest::newRow("Linear 401")
            << QStringLiteral("exportLinear") << QStringLiteral("server") << 401
            << QStringLiteral(
                   "Linear export failed: Linear API error (401): Invalid API token. Check your token in "
                   "Settings > Integrations.");
        QTest::newRow("Linear without team")
            << QStringLiteral("exportLinear") << QStringLiteral("no id") << 0
            << QStringLiteral(
                   "Linear export failed: No Linear team ID configured. Set it in Settings > Integrations.");
        QTest::newRow("Linear, closed port") << QStringLiteral("exportLinear") << QStringLiteral("closed")
                                             << 0 << QStringLiteral("Linear export failed: Network error: ");
    }
    void integrationErrors() {
        QFETCH(QString, item);
        QFETCH(QString, target);
        QFETCH(int, status);
        QFETCH(QString, message);
        m_settings->setNotionAPIToken(QStringLiteral("bad"));
        m_settings->setLinearAPIToken(QStringLiteral("bad"));
        // Only the "no id" rows leave the page and team ids empty; the tokens are set in every
        // row, or the items would not be in the menu.
        const bool withId = target != QStringLiteral("no id");
        m_settings->setNotionParentPageID(withId ? QStringLiteral("parent-1") : QString());
        m_settings->setLinearTeamID(withId ? QStringLiteral("TEAM-1") : QString());
        QUrl base = m_server->baseUrl();
        if (target == QStringLiteral("closed")) {
            // Listening on a free port and letting the server go at the end of this block yields a
            // port number that was just valid but now refuses connections.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            base = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
        }
        // Rows with status 0 get a 404 as the default reply. They are not expected to reach the
        // server, and the request count at the end checks that.
        m_server->setDefaultReply(Reply::json(status ? status : 404, R"({"message":"no"})"));

        QWidget window;
        // Built by hand rather than by host(), because in the closed-port rows the address differs
        // from the server's.
        auto* menu = new ExportMenu(fullMeeting(), m_settings.get(), &window, {base, base});
        window.show();
        trigger(menu, item);
        QTRY_VERIFY(alertOf(window));
        const QString shown = alertOf(window)->informativeText();
        QVERIFY2(shown.startsWith(message), qPrintable(shown));
        // A message ending in a full stop is complete. Any other is a prefix, and the alert must
        // add a reason after it.
        QVERIFY(shown.size() > message.size() || message.endsWith(QLatin1Char('.')));
        // The note about issues already created belongs to a partial failure. Here the first
        // request fails or is never sent, so nothing was created and the note must be absent.
        QVERIFY(!shown.contains(QStringLiteral("were created")));
        // Linear sends one request per action item, and the meeting has two. A count of 1 in its
        // 401 row therefore also shows that it stops after the first refusal.
        QCOMPARE(m_server->requestCount(), target == QStringLiteral("server") ? 1 : 0);
    }

    void aServersWordsShowAsWritten() {
        // A service's error text goes into the alert; markup in it must show as the characters sent,
        // not as a link or styling the service chose.
        const QString serverText =
            QStringLiteral("<b>Rate</b> limited, see <a href='https://x.invalid'>status</a>");
        m_settings->setLinearAPIToken(QStringLiteral("lin"));
        m_settings->setLinearTeamID(QStringLiteral("TEAM-1"));
        QJsonObject error{{QStringLiteral("message"), serverText}};
        // The status is 200 although the request failed, since GraphQL reports such errors in the
        // body. The export must look for an errors list and not rely on the status alone.
        m_server->setDefaultReply(Reply::json(
            200, QJsonDocument(QJsonObject{{QStringLiteral("errors"), QJsonArray{error}}}).toJson()));
        MeetingSession session = meetingLasting(60);
        session.actionItems = {QStringLiteral("First")};
        auto made = host(session, m_settings.get());
        trigger(made->menu, QStringLiteral("exportLinear"));
        QTRY_VERIFY(alertOf(made->window));
        QMessageBox* alert = alertOf(made->window);
        // This is the name Qt itself gives to the label of the informative text. The test depends
        // on it, and the next line fails if Qt ever uses another.
        auto* label = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        QVERIFY(label);
        QVERIFY2(label->text().contains(serverText), qPrintable(label->text()));
        // Under Qt's automatic text detection this string would be rendered as rich text; with
        // PlainText the tags show as characters.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        // A later result replacing the message in the same alert.
        QCOMPARE(ExportMenu::showExportAlert(&made->window, QStringLiteral("<i>Notion</i> said no")), alert);
        // The label is the one found earlier, so this also proves that the alert was reused and
        // its text replaced in place.
        QCOMPARE(label->text(), QStringLiteral("<i>Notion</i> said no"));
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    void linearStopsAtTheFirstFailure() {
        m_settings->setLinearAPIToken(QStringLiteral("lin"));
        m_settings->setLinearTeamID(QStringLiteral("TEAM-1"));
        // The queued replies answer the first and the second request in turn. The default after
        // them would answer a third with success, so a wrongly sent one would show up in the
        // request count.
        m_server->enqueue(Reply::json(200, issueCreated));
        m_server->enqueue(Reply::json(200, R"({"errors":[{"message":"Rate limited"}]})"));
        m_server->setDefaultReply(Reply::json(200, issueCreated));
        MeetingSession session = meetingLasting(60);
        // Three items with different prefixes. The doubled checkbox shows how much is removed: one
        // prefix goes and the other stays, as the titles checked below show.
        session.actionItems = {QStringLiteral("- [ ] - [ ] First"), QStringLiteral("- Second"),
                               QStringLiteral("Third")};
        auto made = host(session, m_settings.get());
        trigger(made->menu, QStringLiteral("exportLinear"));
        QTRY_VERIFY(alertOf(made->window));
        // The first issue exists on the service by now, so the message counts it: 1 of 3. Without
        // the count a user might export everything again and create it twice.
        QCOMPARE(alertOf(made->window)->informativeText(),
                 QStringLiteral(
                     "Linear export failed: Linear API error: Rate limited (1 of 3 issue(s) were created "
                     "before the failure.)"));
        // No third issue is asked for after the failure.
        QVERIFY(test::holdsFor(300, [&] { return m_server->requestCount() <= 2; }));
        // The loop before only sets an upper bound; this pins the exact number, one success and
        // one failure.
        QCOMPARE(m_server->requestCount(), 2);
        const auto requests = m_server->requests();
        // Reads the issue title from the GraphQL variables, where it is sent as data and not as
        // part of the query text.
        auto titleOf = [](const RecordedRequest& request) {
            return request.json()
                .object()
                .value(QStringLiteral("variables"))
                .toObject()
                .value(QStringLiteral("title"))
                .toString();
        };
        // "- [ ] - [ ] First" loses one checkbox prefix only, and "- Second" loses its dash.
        QCOMPARE(titleOf(requests.at(0)), QStringLiteral("- [ ] First"));
        QCOMPARE(titleOf(requests.at(1)), QStringLiteral("Second"));
        // A failed export must end its running state too, or the item would stay disabled.
        QVERIFY(!isExporting(made->menu, QStringLiteral("exportLinear")));
    }

    void linearSuccessAndBothAtOnce() {
        m_settings->setNotionAPIToken(QStringLiteral("n"));
        m_settings->setNotionParentPageID(QStringLiteral("parent-1"));
        m_settings->setLinearAPIToken(QStringLiteral("l"));
        m_settings->setLinearTeamID(QStringLiteral("TEAM-1"));
        // Notion answers last, so its message replaces Linear's in the one alert.
        m_server->setHandler([](const RecordedRequest& request) {
            // Both services share one address here, so the path decides which of them is being
            // asked: /graphql is Linear, anything else is answered as Notion.
            if (request.pathOnly() == QStringLiteral("/graphql"))
                return Reply::json(200, issueCreated).withDelay(30);
            return Reply::json(200, pageCreated).withDelay(400);
        });
        auto made = host(fullMeeting(), m_settings.get());
        trigger(made->menu, QStringLiteral("exportNotion"));
        // Starting one export must not disable the item of the other; trigger() insists that this
        // one is still enabled.
        trigger(made->menu, QStringLiteral("exportLinear"));
        QVERIFY(isExporting(made->menu, QStringLiteral("exportNotion")));
        QVERIFY(isExporting(made->menu, QStringLiteral("exportLinear")));
        // The two issues are created one after the other, at about 30 ms each, so Linear's message
        // is up well before Notion answers at 400 ms. That gap lets the polling see it before it
        // is replaced.
        QTRY_COMPARE(alertText(made->window), QStringLiteral("Created 2 issue(s) in Linear."));
        // The end of the Linear export must not clear the state of the Notion export, which is
        // still running.
        QVERIFY(isExporting(made->menu, QStringLiteral("exportNotion")));
        QTRY_COMPARE(alertText(made->window), QStringLiteral("Successfully exported to Notion."));
        // The search covers all descendants of the window, so a second alert anywhere below it
        // would be counted.
        QCOMPARE(made->window.findChildren<QMessageBox*>().size(), 1);
        QCOMPARE(alertOf(made->window)->informativeText(),
                 QStringLiteral("Successfully exported to Notion."));
    }

    void reviewGoneDuringAnExport_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("message");
        QTest::newRow("Notion") << QStringLiteral("exportNotion")
                                << QStringLiteral("Successfully exported to Notion.");
        QTest::newRow("Linear") << QStringLiteral("exportLinear")
                                << QStringLiteral("Created 2 issue(s) in Linear.");
    }
    void reviewGoneDuringAnExport() {
        QFETCH(QString, item);
        QFETCH(QString, message);
        m_settings->setNotionAPIToken(QStringLiteral("n"));
        m_settings->setNotionParentPageID(QStringLiteral("parent-1"));
        m_settings->setLinearAPIToken(QStringLiteral("l"));
        m_settings->setLinearTeamID(QStringLiteral("TEAM-1"));
        // Each answer takes 150 ms, which leaves time to delete the menu while the first request
        // is still open.
        m_server->setHandler([](const RecordedRequest& request) {
            return Reply::json(200,
                               request.pathOnly() == QStringLiteral("/graphql") ? issueCreated : pageCreated)
                .withDelay(150);
        });
        auto made = host(fullMeeting(), m_settings.get());
        trigger(made->menu, item);
        // Waits until the server has received the request; otherwise the menu could be gone before
        // the export had really begun.
        QVERIFY(m_server->waitForRequestCount(1));
        // "New Meeting": the review and its menu go while the service is still answering.
        delete made->menu;
        // The result must still reach the user. In the Linear row the menu goes while the first of
        // two issues is pending, so "Created 2 issue(s)" proves that the second was sent without
        // it.
        QTRY_VERIFY(alertOf(made->window));
        QCOMPARE(alertOf(made->window)->informativeText(), message);
    }

    void windowGoneDuringAnExport() {
        m_settings->setLinearAPIToken(QStringLiteral("l"));
        m_settings->setLinearTeamID(QStringLiteral("TEAM-1"));
        // The delay keeps the first issue unanswered until the window has gone.
        m_server->setDefaultReply(Reply::json(200, issueCreated).withDelay(150));
        auto made = host(fullMeeting(), m_settings.get());
        trigger(made->menu, QStringLiteral("exportLinear"));
        QVERIFY(m_server->waitForRequestCount(1));
        // The whole window goes (the application quits): the request ends with it, and nothing is
        // left to report to or to leak.
        made.reset();
        // The meeting has two action items, so an export that outlived its window would send a
        // second request once the first was answered. 300 ms is twice the delay of the reply, long
        // enough to see it.
        QVERIFY(test::holdsFor(300, [&] { return m_server->requestCount() <= 1; }));
    }

    void screenshots_data() { test::addLightAndDarkRows(); }
    void screenshots() {
        QFETCH(bool, dark);
        // The palette belongs to the whole application, so it is remembered here and put back at
        // the end; otherwise later rows and tests would be drawn in this row's colours.
        const QPalette original = QApplication::palette();
        QApplication::setPalette(dark ? NuvraTheme::darkPalette() : NuvraTheme::lightPalette());
        m_settings->setNotionAPIToken(QStringLiteral("n"));
        m_settings->setNotionParentPageID(QStringLiteral("parent-1"));
        // The Linear token only makes the item appear in the picture. That export is not started,
        // so no team id is needed.
        m_settings->setLinearAPIToken(QStringLiteral("l"));
        // Two seconds without an answer keep Notion in its "Exporting..." state while the pictures
        // are taken.
        m_server->setDefaultReply(Reply::json(200, pageCreated).withDelay(2000));
        auto made = host(fullMeeting(), m_settings.get());
        trigger(made->menu, QStringLiteral("exportNotion"));
        QMenu* items = made->menu->menu();
        // Opening the menu after the click refills it, so the running item is drawn as running.
        items->popup(made->menu->mapToGlobal(QPoint(0, made->menu->height())));
        QVERIFY(items->isVisible());

        // The button, the open menu under it (Notion running) and the alert, on one picture.
        const QPixmap button = made->window.grab();
        // Each part is grabbed on its own because the menu and the alert are separate windows and
        // would not be in a grab of the host window.
        const QPixmap menu = items->grab();
        // The alert is put up directly with a fixed text, so the picture needs no failing export.
        ExportMenu::showExportAlert(&made->window,
                                    QStringLiteral("Linear export failed: Linear API error: Rate "
                                                   "limited (1 of 3 issue(s) were created before the "
                                                   "failure.)"));
        QMessageBox* alert = alertOf(made->window);
        alert->adjustSize();
        const QPixmap alertPicture = alert->grab();
        // The extra 40 pixels are four gaps of 10: left, right and two between the parts. With a
        // button picture 400 wide and a menu 220 wide, the menu starts at 420 and the alert at
        // 650. The height is that of the tallest part plus 10 above and 10 below.
        QImage picture(button.width() + menu.width() + alertPicture.width() + 40,
                       qMax(button.height(), qMax(menu.height(), alertPicture.height())) + 20,
                       QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so it is filled first, with the window colour of
        // the palette being shown.
        picture.fill(QApplication::palette().color(QPalette::Window));
        QPainter painter(&picture);
        painter.drawPixmap(10, 10, button);
        painter.drawPixmap(button.width() + 20, 10, menu);
        painter.drawPixmap(button.width() + menu.width() + 30, 10, alertPicture);
        // Painting must be finished before the image is saved.
        painter.end();
        items->hide();
#ifdef NUVRA_SCREENSHOT_DIR
        // Without the macro the picture is still put together, so the drawing code runs in each
        // build, but no file is written.
        QDir().mkpath(QStringLiteral(NUVRA_SCREENSHOT_DIR));
        QVERIFY(picture.save(QStringLiteral(NUVRA_SCREENSHOT_DIR "/export-menu-%1.png")
                                 .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))));
#endif
        // The alert is closed before its window is destroyed.
        alert->done(0);
        // The window goes while the Notion request is still waiting for its answer, so the test
        // need not sit out the two seconds.
        made.reset();
        // The Notion request ends with the window; its task finishes on the next turn of the loop.
        QCoreApplication::processEvents();
        QApplication::setPalette(original);
    }
};

NUVRA_TEST(ExportMenuTest)
#include "ExportMenuTest.moc"
