// The PDF summary page, written as the export writes it and read back with poppler's tools: its
// text in order, its page sizes, the same pixels in a light and a dark appearance, and a long
// meeting spread over pages no reader refuses.
#include "ExportFixtures.h"
#include "TestRunner.h"

#include "meeting/PDFSummaryView.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace nuvra;
using namespace nuvra::test;

namespace {

// Returns the program's standard output. A program that does not start, runs past 30 seconds or
// exits with an error gives a text such as "<pdfinfo failed: ...>" instead, so the caller's check
// fails on it and can print the cause.
QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>")
            .arg(program, QString::fromUtf8(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString textOf(const QString& pdf) {
    return run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
}

// Each page's size in points, from pdfinfo.
QList<QSizeF> pageSizesOf(const QString& pdf) {
    // The page range makes pdfinfo print one line for each page; without it there is a single
    // "Page size" line, which the pattern below does not match. It stops at the last page there
    // is, even if that comes before 1000.
    const QString info = run(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                         QStringLiteral("-l"), QStringLiteral("1000"), pdf});
    // A line "Page    1 size: 612 x 500.5 pts" gives 612 and 500.5. A failed run matches nothing
    // and gives an empty list, so callers check the count before they rely on the sizes.
    static const QRegularExpression size(QStringLiteral("Page\\s+\\d+ size:\\s+([\\d.]+) x ([\\d.]+) pts"));
    QList<QSizeF> sizes;
    for (auto match = size.globalMatch(info); match.hasNext();) {
        const auto found = match.next();
        sizes << QSizeF(found.captured(1).toDouble(), found.captured(2).toDouble());
    }
    return sizes;
}

// The non-empty lines of the text, trimmed, for checks of order.
QStringList linesOf(const QString& text) {
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty() && trimmed != QStringLiteral("\f"))
            lines << trimmed;
    }
    return lines;
}

// Whether `wanted` appear in `text` in this order.
bool inOrder(const QString& text, const QStringList& wanted, QString* missing) {
    // Each search starts behind the piece found before, so a repeated word needs an occurrence of
    // its own: in "a b a" the pieces a, a are found at 0 and 4, and a third a would be missing.
    // Text between the pieces is not looked at, and `missing` is written only on failure.
    qsizetype from = 0;
    for (const QString& piece : wanted) {
        const qsizetype at = text.indexOf(piece, from);
        if (at < 0) {
            *missing = piece;
            return false;
        }
        from = at + piece.size();
    }
    return true;
}

QPalette darkPalette() {
    // Light text and lines on dark grounds: a page that took these colours from the application
    // would differ plainly from one written under a light palette.
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(30, 30, 30));
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, QColor(20, 20, 20));
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Mid, QColor(200, 200, 200));
    palette.setColor(QPalette::Dark, QColor(220, 220, 220));
    return palette;
}

} // namespace

class PDFSummaryViewTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;

    QString write(const MeetingSession& session, const QString& name) {
        const QString path = m_folder.filePath(name);
        // A failed export only warns here and the path is returned all the same; the test then
        // fails when poppler's tools cannot read the file.
        const Result<void> written = PDFSummaryView::writePdf(session, path);
        if (!written)
            qWarning().noquote() << written.error().description();
        return path;
    }

    // The first page as pixels, through pdftoppm at 72 dots per inch.
    QImage rasterOf(const QString& pdf, const QString& prefix) {
        const QString base = m_folder.filePath(prefix);
        // At 72 dots per inch a pixel is a point, so positions in the image can be set against the
        // page's measures. With -singlefile the name is plain base.png, without a page number; if
        // the tool fails, the image returned is null.
        run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"),
                                         QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                         QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, base});
        return QImage(base + QStringLiteral(".png"));
    }

    void keepScreenshot(const QImage& image, const QString& name) {
#ifdef NUVRA_SCREENSHOT_DIR
        QDir().mkpath(QStringLiteral(NUVRA_SCREENSHOT_DIR));
        image.save(QStringLiteral(NUVRA_SCREENSHOT_DIR "/%1.png").arg(name));
#else
        Q_UNUSED(image);
        Q_UNUSED(name);
#endif
    }

private Q_SLOTS:
    void initTestCase() {
        // A failure in initTestCase makes Qt Test skip the other tests, which have nowhere to
        // write without the folder.
        QVERIFY(m_folder.isValid());
    }

    void fullMeetingReadsInOrder() {
        const QString pdf = write(fullMeeting(), QStringLiteral("full.pdf"));
        const QString text = textOf(pdf);
        QString missing;
        QVERIFY2(inOrder(text,
                         {QStringLiteral("Q3/Q4 Planning"),
                          QStringLiteral("42:17"),
                          QStringLiteral("12 segments"),
                          QStringLiteral("3 suggestions"),
                          QStringLiteral("Summary"),
                          QStringLiteral("Budget approved for Q3"),
                          QStringLiteral("Hiring paused until October"),
                          QStringLiteral("Action Items"),
                          QStringLiteral("Send the deck to Dana"),
                          QStringLiteral("Book the offsite"),
                          QStringLiteral("AI Suggestions"),
                          QStringLiteral("Question"),
                          QStringLiteral("Who owns the hiring plan?"),
                          QStringLiteral("Fact"),
                          QStringLiteral("Q3 budget is 1.2M"),
                          QStringLiteral("Connection"),
                          QStringLiteral("Links to the 2025 offsite notes"),
                          QStringLiteral("Live Chat"),
                          QStringLiteral("What did we decide on hiring?"),
                          QStringLiteral("Hiring is paused until October."),
                          QStringLiteral("Who sends the deck?"),
                          QStringLiteral("Dana receives it from you."),
                          QStringLiteral("Generated by Nuvra")},
                         &missing),
                 qPrintable(missing + QStringLiteral(" in:\n") + text));
        QVERIFY(!text.contains(QStringLiteral("Transcript line")));
        QVERIFY(!text.contains(QStringLiteral("- [ ]")));
        QVERIFY(!text.contains(QStringLiteral("- Hiring")));

        // One page, 612 wide and exactly as tall as the content and its margins.
        QPdfWriter probe(new QBuffer(this));
        // The writer is here only to measure by; nothing is painted on it. At 72 per inch its
        // units are points, the unit pdfinfo reports, so the two heights can be compared directly.
        // Page count and size are read only after layOut.
        probe.setResolution(72);
        PDFSummaryView view(fullMeeting());
        view.layOut(&probe);
        QCOMPARE(view.pageCount(), 1);
        const QList<QSizeF> sizes = pageSizesOf(pdf);
        QCOMPARE(sizes.size(), 1);
        QCOMPARE(sizes.first().width(), 612.0);
        QVERIFY2(
            qAbs(sizes.first().height() - view.pageSize(0).height()) < 1,
            qPrintable(
                QStringLiteral("%1 against %2").arg(sizes.first().height()).arg(view.pageSize(0).height())));
        QVERIFY(sizes.first().height() < 792);
        // The content ends with the footer, one margin above the page's bottom (its letters' ink a
        // little higher than the line's bottom).
        const QImage full = rasterOf(pdf, QStringLiteral("full"));
        // Ends as the lowest row holding a pixel darker than 240. White is 255, so the faintest
        // edges of letters are passed over along with the paper.
        int lastInk = -1;
        for (int y = 0; y < full.height(); ++y)
            for (int x = 0; x < full.width(); ++x)
                if (qGray(full.pixel(x, y)) < 240)
                    lastInk = y;
        // Counts the rows below the ink: a height of 500 with the last ink at row 460 gives 39. A
        // blank page leaves lastInk at -1, so the count is the full height and breaks the upper
        // bound.
        const int belowInk = full.height() - 1 - lastInk;
        QVERIFY2(belowInk >= PDFSummaryView::margin && belowInk <= PDFSummaryView::margin + 6,
                 qPrintable(QString::number(belowInk)));

        keepScreenshot(full, QStringLiteral("pdf-summary-full"));
    }

    void emptyMeetingHasNoCard() {
        const QString pdf = write(MeetingSession(), QStringLiteral("empty.pdf"));
        // The whole list is compared, so the heading of an empty section would fail as an extra
        // line. With no title set, the header falls back to "Meeting Complete".
        QCOMPARE(linesOf(textOf(pdf)),
                 (QStringList{QStringLiteral("Meeting Complete"), QStringLiteral("00:00"),
                              QStringLiteral("0 segments"), QStringLiteral("0 suggestions"),
                              QStringLiteral("Generated by Nuvra")}));
    }

    void sectionsShowWhatTheyHold() {
        // 7507 seconds read as 125:07: minutes run on past 59 and are not turned into hours.
        MeetingSession session = meetingLasting(125 * 60 + 7);
        // Spaces only, yet not the same as no title: the fallback heading must not appear.
        session.title = QStringLiteral("   ");
        // "- " is stripped from the front of a line, while "* " is no marker here and tags are
        // printed as typed.
        session.summary = QStringLiteral("First point\n\n- Second point\n* kept <b>as is</b>");
        // Both "- [ ] " and "- " are cut off the front, and a line with neither stays whole. "-
        // [x] Done" loses just its dash and reads "[x] Done".
        session.actionItems = {QStringLiteral("- [ ] Send the notes"), QStringLiteral("- Book a room"),
                               QStringLiteral("Call the supplier"), QStringLiteral("- [x] Done")};
        // The header counts all three, but only the unarchived fact is printed. The one question
        // is archived, so its group must vanish, heading included.
        session.suggestions = {
            suggestion(SuggestionCategory::fact, QStringLiteral("Shown fact")),
            suggestion(SuggestionCategory::fact, QStringLiteral("Archived fact"), true),
            suggestion(SuggestionCategory::question, QStringLiteral("Archived question"), true)};
        session.chatMessages = {chat(QStringLiteral("Only question?"), QStringLiteral("Only answer."))};
        const QString text = textOf(write(session, QStringLiteral("sections.pdf")));
        QString missing;
        QVERIFY2(inOrder(text,
                         {QStringLiteral("125:07"), QStringLiteral("3 suggestions"),
                          QStringLiteral("First point"), QStringLiteral("Second point"),
                          QStringLiteral("* kept <b>as is</b>"), QStringLiteral("Send the notes"),
                          QStringLiteral("Book a room"), QStringLiteral("Call the supplier"),
                          QStringLiteral("[x] Done"), QStringLiteral("Fact"), QStringLiteral("Shown fact"),
                          QStringLiteral("Only question?"), QStringLiteral("Only answer.")},
                         &missing),
                 qPrintable(missing + QStringLiteral(" in:\n") + text));
        QVERIFY(!text.contains(QStringLiteral("Meeting Complete")));
        QVERIFY(!text.contains(QStringLiteral("Archived")));
        // The search minds case, so "Only question?" in the chat does not trip it.
        QVERIFY(!text.contains(QStringLiteral("Question")));
        QVERIFY(!text.contains(QStringLiteral("- Second")));

        // Every suggestion archived: no card, yet the header counts them.
        MeetingSession archived = meetingLasting(60);
        archived.suggestions = {suggestion(SuggestionCategory::fact, QStringLiteral("Gone"), true)};
        const QString archivedText = textOf(write(archived, QStringLiteral("archived.pdf")));
        QVERIFY(archivedText.contains(QStringLiteral("1 suggestions")));
        QVERIFY(!archivedText.contains(QStringLiteral("AI Suggestions")));
        QVERIFY(!archivedText.contains(QStringLiteral("Gone")));
    }

    void sameInLightAndDark() {
        const QPalette original = QApplication::palette();
        const QString light = write(fullMeeting(), QStringLiteral("light.pdf"));
        QApplication::setPalette(darkPalette());
        const QString dark = write(fullMeeting(), QStringLiteral("dark.pdf"));
        // Restored before the first check, because a failing one returns from the function at once
        // and would leave the dark palette to the tests after it.
        QApplication::setPalette(original);
        const QImage lightImage = rasterOf(light, QStringLiteral("light"));
        const QImage darkImage = rasterOf(dark, QStringLiteral("dark"));
        // Two null images compare equal, so without this a failed pdftoppm run would pass for a
        // match.
        QVERIFY(!lightImage.isNull());
        QCOMPARE(lightImage.size(), darkImage.size());
        QVERIFY(lightImage == darkImage);
        keepScreenshot(darkImage, QStringLiteral("pdf-summary-dark-appearance"));
    }

    void longMeetingGoesOverSeveralPages() {
        MeetingSession session = meetingLasting(3 * 3600);
        for (int i = 0; i < 1000; ++i)
            session.suggestions << suggestion(
                allSuggestionCategories().at(i % 3),
                QStringLiteral("Suggestion number %1 of the long meeting").arg(i + 1));
        const QString pdf = write(session, QStringLiteral("long.pdf"));
        const QList<QSizeF> sizes = pageSizesOf(pdf);
        QVERIFY2(sizes.size() > 1, qPrintable(QString::number(sizes.size())));
        for (const QSizeF& size : sizes) {
            QCOMPARE(size.width(), 612.0);
            // 14400 points are 200 inches at 72 to the inch, the customary limit for the side of a
            // PDF page.
            QVERIFY2(size.height() <= 14400, qPrintable(QString::number(size.height())));
        }
        const QString text = textOf(pdf);
        // Counting exactly one shows that a page break neither drops nor repeats an entry. The
        // "of" behind the number keeps 1 from matching 10 or 100.
        for (int i = 1; i <= 1000; ++i)
            QVERIFY2(text.count(QStringLiteral("Suggestion number %1 of").arg(i)) == 1,
                     qPrintable(QString::number(i)));
        QVERIFY(text.contains(QStringLiteral("Generated by Nuvra")));
        // Where the first page ends and the second begins, for a look at the break.
        const QString base = m_folder.filePath(QStringLiteral("break"));
        // A crop height of 14400 takes in the tallest page allowed, so both pages come out whole.
        // pdftoppm pads page numbers to the width of the page count, so the names -1 and -2 hold
        // while the file has fewer than ten pages.
        run(QStringLiteral("pdftoppm"),
            {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"),
             QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("2"), QStringLiteral("-y"),
             QStringLiteral("0"), QStringLiteral("-H"), QStringLiteral("14400"), pdf, base});
        const QImage first(base + QStringLiteral("-1.png"));
        const QImage second(base + QStringLiteral("-2.png"));
        QVERIFY(!first.isNull() && !second.isNull());
        // The 400 rows are 195 from the foot of page one, a grey gap of 10, and 195 from the head
        // of page two: 0 to 194, 195 to 204, 205 to 399.
        QImage seam(612, 400, QImage::Format_RGB32);
        seam.fill(Qt::darkGray);
        QPainter painter(&seam);
        painter.drawImage(QPoint(0, 0), first.copy(0, first.height() - 195, 612, 195));
        painter.drawImage(QPoint(0, 205), second.copy(0, 0, 612, 195));
        painter.end();
        keepScreenshot(seam, QStringLiteral("pdf-summary-page-break"));

        // A single answer taller than a page breaks between its lines, never inside one.
        MeetingSession talkative = meetingLasting(60);
        // 1200 lines in one message leave no gap between entries to break at, so the layout has to
        // split the answer itself.
        QStringList answer;
        for (int i = 1; i <= 1200; ++i)
            answer << QStringLiteral("Answer line %1").arg(i);
        talkative.chatMessages = {
            chat(QStringLiteral("Tell me everything?"), answer.join(QLatin1Char('\n')))};
        const QString talkativePdf = write(talkative, QStringLiteral("talkative.pdf"));
        const QList<QSizeF> talkativeSizes = pageSizesOf(talkativePdf);
        QVERIFY(talkativeSizes.size() > 1);
        for (const QSizeF& size : talkativeSizes)
            QVERIFY(size.height() <= 14400);
        const QString talkativeText = textOf(talkativePdf);
        for (int i = 1; i <= 1200; ++i)
            QVERIFY2(talkativeText.contains(QStringLiteral("Answer line %1\n").arg(i)),
                     qPrintable(QString::number(i)));
    }

    void paintsOnAnImage() {
        PDFSummaryView view(fullMeeting());
        // This image serves only for layOut. The one painted on is made afterwards, when the
        // page's height is known, and the painter is opened on that second image.
        QImage image(612, 792, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        view.layOut(&image);
        QCOMPARE(view.pageSize(0).width(), 612.0);
        image = QImage(view.pageSize(0).toSize(), QImage::Format_ARGB32);
        QPainter painter(&image);
        view.paintPage(painter, 0);
        painter.end();
        // paintPage has to lay an opaque white ground itself: the new image was not filled, and a
        // transparent white would not equal this colour.
        QCOMPARE(image.pixelColor(2, 2), QColor(Qt::white));
        keepScreenshot(image, QStringLiteral("pdf-summary-image"));
    }
};

NUVRA_TEST(PDFSummaryViewTest)
#include "PDFSummaryViewTest.moc"
