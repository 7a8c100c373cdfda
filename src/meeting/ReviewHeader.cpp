/*
 * Lays out the header once in the constructor and keeps pointers to the parts that change. The
 * show methods then write text into those parts from the session they are given; the session
 * itself is not kept, so the owner calls them again whenever the meeting changes. Button clicks
 * are connected straight to the header's signals, and no saving is done here. The celebration
 * floats over the title outside the layouts and removes itself after its fade. The figures are
 * tied together by position in m_figures and by object name, which both showFigures and
 * changeEvent rely on.
 */
#include "meeting/ReviewHeader.h"

#include "core/MeetingText.h"
#include "ui/CelebrationEffect.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"
#include "ui/SymbolIcon.h"

#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace nuvra {

// The colour is written into the style sheet when the line is made, so a later change of the
// theme's separator colour does not reach a line that already exists. The name in the selector
// keeps the rule to this frame, and HexArgb carries the colour's alpha along.
QFrame* ReviewHeader::divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setObjectName(QStringLiteral("divider"));
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("QFrame#divider { border: none; background-color: %1; }")
                            .arg(NuvraTheme::separator().name(QColor::HexArgb)));
    return line;
}

ReviewHeader::ReviewHeader(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("reviewHeader"));
    auto* header = new QVBoxLayout(this);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(12);

    // The row itself takes no alignment, only its buttons do: a layout aligned within its parent is
    // given no more height than its size hint, which cuts a title that wraps onto more lines than
    // the hint allowed for once the window narrows.
    auto* titleRow = new QHBoxLayout;
    // The title has a container of its own so that celebrate() can parent its effect there: the
    // label is placed by the layout, the effect by hand on top of it.
    m_titleStack = new QWidget(this);
    m_titleStack->setObjectName(QStringLiteral("titleStack"));
    auto* stackLayout = new QVBoxLayout(m_titleStack);
    stackLayout->setContentsMargins(0, 0, 0, 0);
    m_titleLabel = new QLabel(m_titleStack);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    // A title can hold characters that look like markup; they are to be shown, not interpreted.
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setWordWrap(true);
    QFont titleFont = NuvraTheme::titleFont();
    titleFont.setWeight(QFont::Light);
    m_titleLabel->setFont(titleFont);
    stackLayout->addWidget(m_titleLabel);
    titleRow->addWidget(m_titleStack, 1);

    // An empty holder reserves the menu's place in the row, so setExportMenu can fill or change it
    // at any time and the menu still lands to the left of "New Meeting".
    auto* exportHolder = new QWidget(this);
    exportHolder->setObjectName(QStringLiteral("exportMenuSlot"));
    m_exportMenuSlot = new QHBoxLayout(exportHolder);
    m_exportMenuSlot->setContentsMargins(0, 0, 0, 0);
    titleRow->addWidget(exportHolder, 0, Qt::AlignTop);

    auto* newMeeting = new QPushButton(QStringLiteral("New Meeting"), this);
    newMeeting->setObjectName(QStringLiteral("newMeetingButton"));
    newMeeting->setProperty("controlPaddingV", 6);
    newMeeting->setProperty("controlPaddingH", 14);
    StyleKit::makeProminent(newMeeting, NuvraTheme::accent());
    connect(newMeeting, &QPushButton::clicked, this, &ReviewHeader::newMeetingClicked);
    titleRow->addWidget(newMeeting, 0, Qt::AlignTop);
    header->addLayout(titleRow);

    auto* figures = new QHBoxLayout;
    figures->setSpacing(16);
    const QFont caption = StyleKit::caption(font());
    // Makes one symbol and label pair and appends the label to m_figures. The symbol is named
    // after the label with "Symbol" added, e.g. "durationFigure" and "durationFigureSymbol";
    // changeEvent finds it again by that name, so the two must be renamed together.
    auto figure = [&](const QString& symbol, const char* name) {
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        auto* icon = StyleKit::symbolLabel(symbol, TextRole::secondary, 0, this);
        icon->setObjectName(QString::fromLatin1(name) + QStringLiteral("Symbol"));
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextFormat(Qt::PlainText);
        label->setFont(caption);
        StyleKit::setTextColor(label, StyleKit::secondaryText(palette()));
        row->addWidget(icon);
        row->addWidget(label);
        figures->addLayout(row);
        m_figures.append(label);
    };
    // The order of these calls sets the positions 0, 1 and 2 that showFigures writes to; a new
    // figure belongs at the end, or the indexes there must move with it.
    figure(QStringLiteral("clock"), "durationFigure");
    figure(QStringLiteral("text.quote"), "segmentsFigure");
    figure(QStringLiteral("brain.head.profile"), "suggestionsFigure");
    figures->addStretch();
    header->addLayout(figures);

    // The row is built visible. It is hidden by the first showMeetingFileError with an empty text,
    // so the owner has to make that call even when nothing went wrong.
    m_fileErrorRow = new QWidget(this);
    m_fileErrorRow->setObjectName(QStringLiteral("meetingFileErrorRow"));
    auto* errorLayout = new QHBoxLayout(m_fileErrorRow);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->setSpacing(8);
    errorLayout->addWidget(StyleKit::symbolLabel(QStringLiteral("exclamationmark.triangle.fill"),
                                                 NuvraTheme::accent(), 0, m_fileErrorRow),
                           0, Qt::AlignTop);
    m_fileErrorLabel = new QLabel(m_fileErrorRow);
    m_fileErrorLabel->setObjectName(QStringLiteral("meetingFileErrorLabel"));
    m_fileErrorLabel->setTextFormat(Qt::PlainText);
    m_fileErrorLabel->setWordWrap(true);
    errorLayout->addWidget(m_fileErrorLabel, 1);
    auto* tryAgain = new QPushButton(QStringLiteral("Try Again"), m_fileErrorRow);
    tryAgain->setObjectName(QStringLiteral("tryAgainButton"));
    connect(tryAgain, &QPushButton::clicked, this, &ReviewHeader::tryAgainClicked);
    errorLayout->addWidget(tryAgain, 0, Qt::AlignTop);
    auto* saveAs = new QPushButton(QStringLiteral("Save As…"), m_fileErrorRow);
    saveAs->setObjectName(QStringLiteral("saveAsButton"));
    connect(saveAs, &QPushButton::clicked, this, &ReviewHeader::saveAsClicked);
    errorLayout->addWidget(saveAs, 0, Qt::AlignTop);
    header->addWidget(m_fileErrorRow);
    header->addWidget(divider(this));
}

void ReviewHeader::showTitle(const MeetingSession& session) {
    m_titleLabel->setText(MeetingText::reviewTitle(session));
}

// Relies on the three labels the constructor appended, in its order: duration, segments,
// suggestions.
void ReviewHeader::showFigures(const MeetingSession& session) {
    m_figures.at(0)->setText(session.formattedDuration());
    m_figures.at(1)->setText(QString::number(session.utterances.size()) + QStringLiteral(" segments"));
    m_figures.at(2)->setText(QString::number(session.suggestions.size()) + QStringLiteral(" suggestions"));
}

// The text is cleared along with hiding the row, so no old reason stays in the hidden label.
void ReviewHeader::showMeetingFileError(const QString& error) {
    m_fileErrorLabel->setText(
        error.isEmpty() ? QString()
                        : QStringLiteral("This meeting could not be saved to your notes folder: ") + error);
    m_fileErrorRow->setVisible(!error.isEmpty());
}

// The old menu goes by deleteLater, so one that is still handling an event can finish first. Hand
// in a different widget from the present one, since the present one is scheduled for deletion
// before the new one is stored; null just empties the slot. Adding the menu to the slot makes it a
// child of the holder.
void ReviewHeader::setExportMenu(QWidget* menu) {
    if (m_exportMenu)
        m_exportMenu->deleteLater();
    m_exportMenu = menu;
    if (menu)
        m_exportMenuSlot->addWidget(menu);
}

void ReviewHeader::celebrate() {
    // The landed effect plays once; each appearance has a fresh one.
    if (m_celebration) {
        // deleteLater leaves the old effect among the children until the event loop runs, so it
        // gives up its name now and a lookup of "celebration" finds the fresh one.
        m_celebration->setObjectName(QString());
        m_celebration->deleteLater();
    }
    auto* effect = new CelebrationEffect(m_titleStack);
    effect->setObjectName(QStringLiteral("celebration"));
    effect->setAttribute(Qt::WA_TransparentForMouseEvents);
    // At least 200 by 160, each side taken separately, which also covers a size hint that is
    // invalid. The effect is centred on the title as it is laid out at this moment: for a title
    // 400 by 40 at the origin, the centre is (199, 19) and a 200 by 160 effect starts at (99,
    // -61). Call this once the title has its geometry, as nothing here moves the effect later.
    const QSize size = effect->sizeHint().expandedTo(QSize(200, 160));
    const QRect title = m_titleLabel->geometry();
    effect->setGeometry(
        QRect(QPoint(title.center().x() - size.width() / 2, title.center().y() - size.height() / 2), size));
    effect->show();
    effect->raise();
    m_celebration = effect;
    // The effect is the timer's context, so if a newer celebration deletes it early, the fade does
    // not run on a dead pointer. Left alone, it fades from 2500 ms and is deleted at about 3100
    // ms.
    QTimer::singleShot(celebrationMs, effect, [effect] {
        auto* opacity = new QGraphicsOpacityEffect(effect);
        effect->setGraphicsEffect(opacity);
        auto* fade = new QPropertyAnimation(opacity, "opacity", effect);
        fade->setDuration(celebrationFadeMs);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        fade->setEasingCurve(QEasingCurve::OutCubic);
        QObject::connect(fade, &QPropertyAnimation::finished, effect, &QObject::deleteLater);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void ReviewHeader::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A palette change can arrive before the constructor has made the figures; there is nothing to
    // recolour then.
    if (event->type() != QEvent::PaletteChange || m_figures.isEmpty())
        return;
    // The colours taken from the palette follow a change of appearance.
    const QColor secondary = StyleKit::secondaryText(palette());
    for (QLabel* figure : std::as_const(m_figures)) {
        StyleKit::setTextColor(figure, secondary);
        if (auto* icon = findChild<QLabel*>(figure->objectName() + QStringLiteral("Symbol"))) {
            // The symbol is drawn as a pixmap, which keeps its old colour, so it has to be
            // rendered anew. Its side follows the label's font height, and the pixel ratio keeps
            // it sharp on scaled screens.
            const int side = icon->fontMetrics().height();
            icon->setPixmap(SymbolIcon::icon(SymbolIcon::symbolOf(icon), secondary)
                                .pixmap(QSize(side, side), icon->devicePixelRatioF()));
        }
    }
}

} // namespace nuvra
