/*
 * Builds the cards that show a finished meeting: its summary or the reason there is none, action
 * items, suggestions, chat and transcript. Each function reads its data once, takes font, palette
 * or pixel ratio from the `style` widget, and makes no card when there is nothing to show. The
 * list cards share one path: rowsContent() makes the column and the rows view, rows are added
 * between beginRows() and endRows(), the view joins the column, and the content goes to a
 * SectionCard. The transcript card is made of ordinary widgets instead, and hands back its toggle
 * and an empty holder along with the card.
 */
#include "meeting/ReviewCards.h"

#include "core/MeetingText.h"
#include "meeting/CardRowsView.h"
#include "meeting/SectionCard.h"
#include "panels/SuggestionListing.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"
#include "ui/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace nuvra::ReviewCards {

namespace {

// A 6 by 6 dot in the system blue, the summary's bullet.
constexpr int bulletSide = 6;
// The pixmap has physical pixels while the painter works in logical ones: at a ratio of 2 it is 12
// by 12 pixels and the ellipse is still drawn as 6 by 6.
QPixmap bullet(qreal devicePixelRatio) {
    QPixmap dot(QSize(bulletSide, bulletSide) * devicePixelRatio);
    dot.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's pixels are undefined, so they are cleared before the dot is drawn; otherwise
    // the corners around it could show anything.
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(NuvraTheme::blue());
    painter.drawEllipse(QRectF(0, 0, bulletSide, bulletSide));
    return dot;
}

// The most of a summary the card lays out. A provider gone astray can return a summary of a
// megabyte, and laying all of it out held the window for over a second when the review appeared and
// for a tenth of a second at every resize; this much is pages of bullets and lays out in a few
// milliseconds. The card's copy button, the exports and the meeting file keep the whole text.
constexpr qsizetype longestShownSummary = 16 * 1024;

// `cut` says that the points cover only the beginning of the summary, which summary() then tells
// the reader in a last row.
struct ShownPoints {
    QStringList points;
    bool cut = false;
};

// The summary's points within its first longestShownSummary characters; when that cuts the last
// one short, it ends at a word with an ellipsis.
ShownPoints shownSummaryPoints(const QString& summary) {
    ShownPoints shown;
    // A summary of exactly 16384 characters is still shown whole; one more character and it is
    // cut.
    shown.cut = summary.size() > longestShownSummary;
    if (!shown.cut) {
        shown.points = MeetingText::summaryPoints(summary);
        return shown;
    }
    // The text is shortened before it is split into points, so the splitting too is bounded by the
    // limit and not by the length of the summary.
    QString head = summary.left(longestShownSummary);
    // Never half of a character outside the basic plane.
    if (head.back().isHighSurrogate())
        head.chop(1);
    shown.points = MeetingText::summaryPoints(head);
    // The last point is unfinished only if the cut fell inside a line. When the head ends with a
    // line break, or one comes right after it, that point is complete and gets no ellipsis.
    // Reading the character at head.size() is within range because a cut summary is longer than
    // its head. The check for no points protects last() below, as a head of blank text may yield
    // none.
    const bool midLine = !head.endsWith(u'\n') && summary.at(head.size()) != u'\n' && !shown.points.isEmpty();
    if (midLine) {
        QString& last = shown.points.last();
        // The broken word is dropped only if its space lies in the second half of the point, so
        // one long unbroken run can't cost most of the text. In a point of 40 characters, a space
        // at 33 leaves 33 and the ellipsis; a space at 12, or none at all (-1), leaves all 40 and
        // the ellipsis.
        if (const qsizetype space = last.lastIndexOf(u' '); space > last.size() / 2)
            last.truncate(space);
        last += QStringLiteral("\u2026");
    }
    return shown;
}

// `rows` is a child of `content` and is deleted with it. `content` has no parent until a
// SectionCard receives it, so each caller goes on to build the card.
struct RowsContent {
    QWidget* content;
    CardRowsView* rows;
};

// A card's content of one document of rows, named `name`, in a column with nothing around it. The
// rows go into the column once they are filled.
RowsContent rowsContent(const char* name) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* rows = new CardRowsView(content);
    rows->setObjectName(QString::fromLatin1(name));
    return {content, rows};
}

} // namespace

// Returns null both for a meeting without a summary and for one whose summary is an empty string.
SectionCard* summary(const MeetingSession& session, const QWidget& style) {
    if (!session.summary || session.summary->isEmpty())
        return nullptr;
    auto [content, rows] = rowsContent("summaryRows");
    // Drawn once for the pixel ratio `style` has now and shared by all the points' rows.
    const QPixmap dot = bullet(style.devicePixelRatioF());
    rows->beginRows();
    const ShownPoints shown = shownSummaryPoints(*session.summary);
    for (const QString& line : shown.points) {
        CardRowsView::Row row;
        row.role = QStringLiteral("summaryLine");
        row.text = line;
        row.font = style.font();
        row.symbol = QStringLiteral("bullet");
        row.picture = dot;
        row.symbolColumn = bulletSide;
        row.symbolDown = 6;
        row.spaceAfter = 10;
        rows->addRow(row);
    }
    if (shown.cut) {
        CardRowsView::Row note;
        note.role = QStringLiteral("summaryCut");
        note.text =
            QStringLiteral("This summary is too long to show here in full. Copy and Export take all of it.");
        note.font = StyleKit::caption(style.font());
        note.textColor = StyleKit::secondaryText(style.palette());
        // The note has no symbol but is given the bullets' column width, like the points above it.
        note.symbolColumn = bulletSide;
        rows->addRow(note);
    }
    rows->endRows();
    content->layout()->addWidget(rows);
    // The card receives the stored summary, not the points shown, so a shortened display doesn't
    // shorten what is copied.
    auto* card = new SectionCard(QStringLiteral("Summary"), QStringLiteral("doc.text"), NuvraTheme::blue(),
                                 true, *session.summary, false, content);
    card->setObjectName(QStringLiteral("summaryCard"));
    return card;
}

// Returns null for an empty error. The card has the same title, symbol and colour as the
// summary's, and is told apart by its object name.
SectionCard* summaryFailure(const QString& error, const QWidget& style) {
    if (error.isEmpty())
        return nullptr;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("No summary could be made for this meeting: ") + error, content);
    label->setObjectName(QStringLiteral("summaryErrorLabel"));
    // The error can hold any characters; as plain text, angle brackets in it are shown and not
    // read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    StyleKit::setTextColor(label, StyleKit::secondaryText(style.palette()));
    column->addWidget(label);
    auto* card = new SectionCard(QStringLiteral("Summary"), QStringLiteral("doc.text"), NuvraTheme::blue(),
                                 false, std::nullopt, false, content);
    card->setObjectName(QStringLiteral("summaryFailureCard"));
    return card;
}

// The rows show each item in its display form, while the card is handed the items as stored,
// joined one to a line. A change to actionItemDisplay() therefore alters the rows and not that
// text.
SectionCard* actionItems(const MeetingSession& session, const QWidget& style) {
    if (session.actionItems.isEmpty())
        return nullptr;
    auto [content, rows] = rowsContent("actionItemRows");
    rows->beginRows();
    for (const QString& item : session.actionItems) {
        CardRowsView::Row row;
        row.role = QStringLiteral("actionItem");
        row.text = MeetingText::actionItemDisplay(item);
        row.font = style.font();
        row.symbol = QStringLiteral("square");
        row.symbolTint = StyleKit::orange();
        // The column's width follows the height of the rows view's own font, so it grows with
        // larger text.
        row.symbolColumn = rows->fontMetrics().height();
        row.symbolDown = 2;
        rows->addRow(row);
    }
    rows->endRows();
    content->layout()->addWidget(rows);
    auto* card = new SectionCard(QStringLiteral("Action Items"), QStringLiteral("checklist"),
                                 NuvraTheme::accent(), true, session.actionItems.join(u'\n'), false, content);
    card->setObjectName(QStringLiteral("actionItemsCard"));
    return card;
}

// Shows only the session's active suggestions, grouped by category, and returns null when none is
// active even if the session holds others.
SectionCard* suggestions(const MeetingSession& session, const QWidget& style) {
    const QList<Suggestion> active = session.activeSuggestions();
    if (active.isEmpty())
        return nullptr;
    // One document for all the rows: a widget per row made a long meeting's review slow to show and
    // every change on the page slow to lay out.
    auto [content, rows] = rowsContent("suggestionRows");
    const QFont callout = StyleKit::callout(style.font());
    const QFont headingFont = StyleKit::font(TextStyle::callout, style.font(), QFont::DemiBold);
    const int headingSymbolSide = rows->fontMetrics().height();
    rows->beginRows();
    // The groups come in the order of allSuggestionCategories(), and within a group the
    // suggestions keep the session's order. Active suggestions of categories X, Y, X become
    // heading X with the first and third, then heading Y with the second. A category has to be in
    // that list for its suggestions to appear.
    for (SuggestionCategory category : allSuggestionCategories()) {
        QList<Suggestion> ofCategory;
        std::copy_if(active.cbegin(), active.cend(), std::back_inserter(ofCategory),
                     [&](const Suggestion& s) { return s.category == category; });
        // A category without active suggestions gets no heading.
        if (ofCategory.isEmpty())
            continue;
        const QString symbol = symbolName(category);
        const QColor color = tint(category);
        CardRowsView::Row heading;
        heading.role = QStringLiteral("categoryHeading");
        heading.text = displayName(category);
        heading.font = headingFont;
        heading.textColor = color;
        heading.symbol = symbol;
        heading.symbolTint = color;
        heading.symbolColumn = headingSymbolSide;
        heading.symbolOnFirstLine = true;
        heading.gap = 4;
        rows->addRow(heading);
        for (const Suggestion& suggestion : ofCategory) {
            CardRowsView::Row row;
            row.role = QStringLiteral("suggestionText");
            row.text = suggestion.text;
            row.font = callout;
            row.symbol = symbol;
            row.symbolTint = color;
            row.symbolDown = 3;
            rows->addRow(row);
        }
    }
    rows->endRows();
    content->layout()->addWidget(rows);
    auto* card = new SectionCard(QStringLiteral("AI Suggestions"), QStringLiteral("sparkles"),
                                 NuvraTheme::purple(), false, std::nullopt, false, content);
    card->setObjectName(QStringLiteral("suggestionsCard"));
    return card;
}

// Each message becomes two rows, the question in a medium weight and then its answer, with a
// divider between one message and the next. Three messages give six rows and two dividers.
SectionCard* chat(const MeetingSession& session, const QWidget& style) {
    if (session.chatMessages.isEmpty())
        return nullptr;
    auto [content, rows] = rowsContent("chatRows");
    const QFont callout = StyleKit::callout(style.font());
    QFont questionFont = callout;
    questionFont.setWeight(QFont::Medium);
    // The list isn't empty here, which last() requires. The last message is recognised by its id,
    // so the ids within a session have to differ: an earlier message with the same id would lose
    // its spacing and divider too.
    const QUuid lastId = session.chatMessages.last().id;
    rows->beginRows();
    for (const MeetingSession::ChatMessage& message : session.chatMessages) {
        const bool last = message.id == lastId;
        CardRowsView::Row question;
        question.role = QStringLiteral("chatQuestion");
        question.text = message.question;
        question.font = questionFont;
        question.symbol = QStringLiteral("person.fill");
        question.symbolTint = NuvraTheme::accent();
        question.spaceAfter = 6;
        rows->addRow(question);
        CardRowsView::Row answer;
        answer.role = QStringLiteral("chatAnswer");
        answer.text = message.answer;
        answer.font = callout;
        answer.symbol = QStringLiteral("brain.head.profile");
        answer.symbolTint = NuvraTheme::purple();
        // Space and divider only separate messages, so the last answer has neither and the card
        // ends right after its text.
        answer.spaceAfter = last ? 0 : 12;
        rows->addRow(answer);
        if (!last)
            rows->addDivider(12);
    }
    rows->endRows();
    content->layout()->addWidget(rows);
    auto* card =
        new SectionCard(QStringLiteral("Live Chat"), QStringLiteral("bubble.left.and.text.bubble.right"),
                        NuvraTheme::accent(), false, std::nullopt, true, content);
    card->setObjectName(QStringLiteral("chatCard"));
    return card;
}

// Without utterances the result is a default Transcript and no widget is created. `save` is called
// with a file extension, "md" or "txt", at each click on a save button. The buttons keep copies of
// it, so whatever it refers to must live as long as they do.
Transcript transcript(const MeetingSession& session, const QWidget& style,
                      std::function<void(const QString&)> save) {
    if (session.utterances.isEmpty())
        return {};
    const QColor secondary = StyleKit::secondaryText(style.palette());
    const QFont callout = StyleKit::callout(style.font());
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* counts = new QHBoxLayout;
    counts->setSpacing(6);
    // Captures by reference, which holds because it is called only while this function runs. The
    // button's click handler below outlives the function and so captures by value.
    auto addCount = [&](const QString& text, const char* name, const QColor& color) {
        auto* label = new QLabel(text, content);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextFormat(Qt::PlainText);
        label->setFont(callout);
        StyleKit::setTextColor(label, color);
        counts->addWidget(label);
    };
    // The dot between the counts is the normal text colour at 35 % opacity.
    QColor tertiary = style.palette().color(QPalette::WindowText);
    tertiary.setAlphaF(0.35f);
    // This stretch and the one after the last count share the spare width, which centres the
    // counts. The buttons' row is centred in the same way.
    counts->addStretch();
    addCount(QString::number(session.utterances.size()) + QStringLiteral(" segments"), "transcriptCount",
             secondary);
    addCount(QStringLiteral("\u00B7"), "transcriptDot", tertiary);
    addCount(session.formattedDuration(), "transcriptDuration", secondary);
    counts->addStretch();
    column->addLayout(counts);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch();
    auto addSave = [&](const QString& text, const QString& symbol, const char* name,
                       const QString& extension) {
        auto* button = new QPushButton(text, content);
        button->setObjectName(QString::fromLatin1(name));
        button->setFont(callout);
        button->setIcon(SymbolIcon::icon(symbol, style.palette().color(QPalette::ButtonText)));
        SymbolIcon::tag(button, symbol);
        // The button is also the connection's context, so the handler and its copy of `save` go
        // away with the button.
        QObject::connect(button, &QPushButton::clicked, button, [save, extension] { save(extension); });
        buttons->addWidget(button);
    };
    addSave(QStringLiteral("Save as Markdown"), QStringLiteral("doc.richtext"), "saveMarkdownButton",
            QStringLiteral("md"));
    addSave(QStringLiteral("Save as Text"), QStringLiteral("doc.plaintext"), "saveTextButton",
            QStringLiteral("txt"));
    buttons->addStretch();
    column->addLayout(buttons);

    // The toggle starts unchecked to match the hidden holder. They aren't connected to each other
    // here; both are returned so that the caller can fill the holder and show it.
    auto* toggle = new QToolButton(content);
    toggle->setObjectName(QStringLiteral("previewToggle"));
    toggle->setText(QStringLiteral("Preview Transcript"));
    toggle->setCheckable(true);
    toggle->setAutoRaise(true);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setFont(callout);
    StyleKit::setTextColor(toggle, secondary);
    column->addWidget(toggle, 0, Qt::AlignLeft);
    auto* holder = new QWidget(content);
    holder->setObjectName(QStringLiteral("previewHolder"));
    auto* holderLayout = new QVBoxLayout(holder);
    // The gap above the preview belongs to the holder and not to the column, so those 8 px vanish
    // with it while it is hidden.
    holderLayout->setContentsMargins(0, 8, 0, 0);
    holder->hide();
    column->addWidget(holder);

    auto* card = new SectionCard(QStringLiteral("Transcript"), QStringLiteral("text.alignleft"), secondary,
                                 false, std::nullopt, false, content);
    card->setObjectName(QStringLiteral("transcriptCard"));
    // The toggle and the holder are children of the content handed to the card, so the caller gets
    // them for use and not to delete.
    return {card, toggle, holder};
}

} // namespace nuvra::ReviewCards
