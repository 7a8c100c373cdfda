// How the live panels pick, order and group the suggestions, present a category, and frame a
// panel's header.
#include "PanelRig.h"
#include "TestRunner.h"

#include "panels/PanelHeaderBar.h"
#include "panels/SuggestionListing.h"
#include "ui/NuvraTheme.h"

#include <QHBoxLayout>
#include <QTest>

using namespace nuvra;
using test::suggestionOf;

namespace {

// "q" question, "f" fact, "c" connection; an upper-case letter is archived. Texts are their order.
MeetingSession sessionOf(const QString& letters) {
    MeetingSession session;
    for (int i = 0; i < letters.size(); ++i) {
        const QChar letter = letters[i].toLower();
        // Any letter other than q and f makes a connection, not just c.
        const SuggestionCategory category = letter == QLatin1Char('q')   ? SuggestionCategory::question
                                            : letter == QLatin1Char('f') ? SuggestionCategory::fact
                                                                         : SuggestionCategory::connection;
        // The text is the position among all letters, archived ones included: "qFcQ" gives the
        // texts 0 to 3, with 1 and 3 archived.
        Suggestion suggestion = suggestionOf(category, QString::number(i));
        // Case is read from the original letter, since the local one has been lowered.
        suggestion.isArchived = letters[i].isUpper();
        session.suggestions.append(suggestion);
    }
    return session;
}

// Joins the texts in list order, so one string comparison checks both which suggestions were
// picked and how they are ordered.
QString texts(const QList<Suggestion>& suggestions) {
    QStringList shown;
    for (const Suggestion& suggestion : suggestions)
        shown.append(suggestion.text);
    return shown.join(QLatin1Char(' '));
}

} // namespace

// The tests call the listing functions directly on sessions spelled as letters, without a session
// manager or a model; only the header bar needs a window.
class SuggestionListingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void visibleSuggestionsPickAndOrder_data() {
        QTest::addColumn<QString>("session");
        QTest::addColumn<bool>("showArchived");
        QTest::addColumn<bool>("newestFirst");
        QTest::addColumn<QString>("listed");
        // QTest stores a plain string literal as a QString, so it fits the QString columns.
        QTest::newRow("none, active") << "" << false << true << "";
        QTest::newRow("none, archived") << "" << true << false << "";
        QTest::newRow("newest first") << "qfc" << false << true << "2 1 0";
        QTest::newRow("oldest first") << "qfc" << false << false << "0 1 2";
        QTest::newRow("one either way") << "q" << false << true << "0";
        QTest::newRow("all archived, active") << "QFC" << false << true << "";
        QTest::newRow("all archived, archived") << "QFC" << true << true << "2 1 0";
        // Positions 1 and 3 hold the upper-case letters; the active 0 and 2 drop out and the rest
        // keep their order.
        QTest::newRow("archived only") << "qFcQ" << true << false << "1 3";
    }
    void visibleSuggestionsPickAndOrder() {
        QFETCH(QString, session);
        QFETCH(bool, showArchived);
        QFETCH(bool, newestFirst);
        QFETCH(QString, listed);
        QCOMPARE(texts(visibleSuggestions(sessionOf(session), showArchived, newestFirst)), listed);
    }

    void groupsKeepTheListedOrder_data() {
        QTest::addColumn<QString>("session");
        QTest::addColumn<bool>("showArchived");
        QTest::addColumn<bool>("newestFirst");
        QTest::addColumn<QStringList>("sections");
        QTest::newRow("apart in arrival, together in the section")
            << "qfqcq" << false << false << QStringList{"Question: 0 2 4", "Fact: 1", "Connection: 3"};
        // Only the suggestions turn round, not the sections. Listed newest first the categories
        // arrive as question, connection, question, fact, question, yet Fact still stands before
        // Connection.
        QTest::newRow("reversed within every section")
            << "qfqcq" << false << true << QStringList{"Question: 4 2 0", "Fact: 1", "Connection: 3"};
        QTest::newRow("archived facts leave no section")
            << "qFFc" << false << true << QStringList{"Question: 0", "Connection: 3"};
        // Both facts are archived and listed newest first, so 2 precedes 1; the active question
        // and connection get no section.
        QTest::newRow("and have one among the archived")
            << "qFFc" << true << true << QStringList{"Fact: 2 1"};
        QTest::newRow("nothing, no section") << "" << false << true << QStringList{};
    }
    void groupsKeepTheListedOrder() {
        QFETCH(QString, session);
        QFETCH(bool, showArchived);
        QFETCH(bool, newestFirst);
        QFETCH(QStringList, sections);
        // Grouping takes the list already filtered and ordered, and each group must keep that
        // order.
        const auto groups =
            groupSuggestionsByCategory(visibleSuggestions(sessionOf(session), showArchived, newestFirst));
        QStringList shown;
        for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
            // A category without suggestions must be absent from the groups, not present with an
            // empty list, or a bare heading would be shown.
            QVERIFY(!it.value().isEmpty());
            shown.append(displayName(it.key()) + QStringLiteral(": ") + texts(it.value()));
        }
        // Comparing whole lists also fixes the order of the sections, which is the order the
        // groups are iterated in.
        QCOMPARE(shown, sections);
    }

    void categoriesHaveTheirNameSymbolAndTint() {
        QCOMPARE(displayName(SuggestionCategory::question), QStringLiteral("Question"));
        QCOMPARE(displayName(SuggestionCategory::fact), QStringLiteral("Fact"));
        QCOMPARE(displayName(SuggestionCategory::connection), QStringLiteral("Connection"));
        QCOMPARE(symbolName(SuggestionCategory::question), QStringLiteral("questionmark.bubble.fill"));
        QCOMPARE(symbolName(SuggestionCategory::fact), QStringLiteral("checkmark.seal.fill"));
        QCOMPARE(symbolName(SuggestionCategory::connection), QStringLiteral("link"));
        QCOMPARE(tint(SuggestionCategory::question), NuvraTheme::blue());
        QCOMPARE(tint(SuggestionCategory::fact), NuvraTheme::green());
        QCOMPARE(tint(SuggestionCategory::connection), NuvraTheme::purple());
    }

    void theHeaderBarIsAtLeast44High_data() {
        QTest::addColumn<int>("rowHeight");
        QTest::addColumn<int>("barHeight");
        // The tall row below gets 20 pixels beyond its own height, 40 + 20 = 60. Here 12 + 20 = 32
        // would fall short, so the minimum of 44 decides.
        QTest::newRow("short row, centred in 44") << 12 << 44;
        QTest::newRow("tall row grows the bar") << 40 << 60;
    }
    void theHeaderBarIsAtLeast44High() {
        QFETCH(int, rowHeight);
        QFETCH(int, barHeight);
        PanelHeaderBar bar;
        // The bar is the parent and deletes the content when it goes out of scope.
        auto* content = new QWidget(&bar);
        content->setFixedSize(100, rowHeight);
        bar.row()->addWidget(content);
        // The height is exactly what the bar asks for, since that is what the test measures; the
        // extra 50 only gives the row spare width.
        bar.resize(bar.sizeHint().expandedTo(bar.minimumSizeHint()).width() + 50, bar.sizeHint().height());
        bar.show();
        // The positions are read after the window is exposed, when the layout has placed the
        // content.
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QCOMPARE(bar.height(), barHeight);
        QCOMPARE(content->x(), PanelHeaderBar::horizontalPadding);
        QCOMPARE(content->geometry().center().y(), bar.rect().center().y());
        // The header fill, the text colour at 3 %, and no divider at the bottom.
        QImage image(bar.size(), QImage::Format_ARGB32);
        // Starting from full transparency, the alpha read back comes from what the bar paints and
        // nothing beneath it.
        image.fill(Qt::transparent);
        // DrawChildren without DrawWindowBackground keeps the window's opaque background out of
        // the image, which would hide the faint fill.
        bar.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const QColor expected = NuvraTheme::headerFill(bar.palette());
        // The second point lies in the bottom row of pixels, where a divider would show as a
        // different alpha. One step of rounding is allowed: 3 % of 255 is 7.65, which rounds to 8,
        // so 7 to 9 pass.
        for (const QPoint at : {QPoint(2, 2), QPoint(2, bar.height() - 1)})
            QVERIFY(qAbs(image.pixelColor(at).alpha() - qRound(expected.alphaF() * 255)) <= 1);
    }
};

NUVRA_TEST(SuggestionListingTest)
#include "SuggestionListingTest.moc"
