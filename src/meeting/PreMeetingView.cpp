/*
 * Lays out the idle screen, where a meeting is set up and started, and turns clicks and dropped
 * files into calls on the session manager. The constructor builds the rows once; after that the
 * show and refresh methods bring them in line with the settings, the next calendar event and the
 * palette. Mode and template clicks write a setting, whose change signal comes back to redraw the
 * choice. The refresh methods reach into widgets of several rows, so the rows must be built before
 * the first refresh. Alerts share one slot, in which a new one closes the one before.
 */
#include "meeting/PreMeetingView.h"

#include "core/AppSettings.h"
#include "engine/AudioFileTranscriber.h"
#include "engine/SessionManager.h"
#include "meeting/AudioDropHighlight.h"
#include "meeting/CachedShadowEffect.h"
#include "meeting/MaterialPanel.h"
#include "meeting/MeetingLog.h"
#include "meeting/TemplateButton.h"
#include "services/UpcomingMeetings.h"
#include "ui/AmbientGlow.h"
#include "ui/AtmosphericBackground.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"
#include "ui/SymbolIcon.h"

#include <QButtonGroup>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEasingCurve>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace nuvra {

namespace {

const ComponentLog console = meetingLog("PreMeetingView");

constexpr int iconSide = 96;
constexpr int glowRadius = 70;
constexpr int modePickerWidth = 200;
constexpr int titleFieldWidth = 280;
constexpr int hoverMs = 200;
// Used both for the room the start button's slot reserves and for the size the button grows to, so
// the button stays inside its slot when this value changes.
constexpr qreal hoverScale = 1.03;

// The event's start is converted to the computer's time zone before the date is dropped, so an
// event stored in another zone shows the hour the user's own clock will read. The locale decides
// between 12 and 24 hour forms.
QString startTimeText(const CalendarEvent& event) {
    return QLocale().toString(event.startDate.toDateTime().toLocalTime().time(), QLocale::ShortFormat);
}

// Sets no colour itself. The callers add the label to m_secondaryLabels, and applyColours() gives
// those labels the quiet text colour and renews it when the palette changes.
QLabel* secondaryLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Messages carry texts from outside (a file's name, a permission's wording): shown as written.
void setPlainInformativeText(QMessageBox* alert, const QString& text) {
    alert->setTextFormat(Qt::PlainText);
    // QMessageBox creates the informative label when this text is set, and setTextFormat() above
    // covers the main text alone. The label therefore has to be looked up by its object name after
    // this call, not before it.
    alert->setInformativeText(text);
    if (auto* label = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
}

// The template tiles in as few rows as the width allows, the rows evened out (six tiles go in one
// row, else three and three, else two by two) and each centred, so a narrow window never cuts a
// tile. All tiles are of one size.
class TemplateTileRows final : public QLayout {
public:
    TemplateTileRows(QWidget* parent, int spacing)
        : QLayout(parent) {
        setContentsMargins(0, 0, 0, 0);
        setSpacing(spacing);
    }
    ~TemplateTileRows() override {
        // A QLayout subclass owns its items and has to delete them itself. This frees the layout
        // items, while the tiles stay with their parent widget. The qualified takeAt() names this
        // class's own version, as virtual calls in a destructor reach no further than that anyway.
        while (QLayoutItem* item = TemplateTileRows::takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem* item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    // An index out of range gives null, which is how Qt's own walks over a layout learn that they
    // have reached the end.
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    // The range is checked because QList::takeAt() requires a valid index, while QLayout's
    // contract asks for null when there is no such item.
    QLayoutItem* takeAt(int index) override {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // The height depends on how many rows the width forces, so the parent layout asks here once it
    // knows the width. The answer uses the same columnsFor() as setGeometry(), which keeps the
    // reserved height and the placed rows in agreement.
    int heightForWidth(int width) const override { return block(columnsFor(width)).height(); }
    // The preferred size is one single row of tiles; narrower widths are handled through
    // heightForWidth().
    QSize sizeHint() const override { return block(count()); }
    // As narrow as one tile; the height that takes is asked through heightForWidth(), and a
    // minimum counting one tile a row would hold a page far taller than its content.
    QSize minimumSize() const override { return tileSize().expandedTo(QSize(0, 0)); }

    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        const int columns = columnsFor(rect.width());
        const QSize tile = tileSize();
        for (int index = 0; index < count(); ++index) {
            const int row = index / columns;
            // The last row may hold fewer tiles than the others and is centred by its own width.
            // Five tiles in three columns leave 5 - 3 = 2 for the second row; with tiles 100 wide,
            // 10 apart, in a width of 400, that row is 210 wide and starts 95 from the left.
            const int inRow = std::min<int>(columns, count() - row * columns);
            const int rowWidth = inRow * tile.width() + (inRow - 1) * spacing();
            const int left = rect.left() + (rect.width() - rowWidth) / 2;
            const QPoint place(left + (index % columns) * (tile.width() + spacing()),
                               rect.top() + row * (tile.height() + spacing()));
            m_items.at(index)->setGeometry(QRect(place, tile));
        }
    }

private:
    // The first tile stands for the rest, which holds as long as the tiles share one size. An
    // empty layout gives an invalid size, which minimumSize() raises to zero.
    QSize tileSize() const { return m_items.isEmpty() ? QSize() : m_items.first()->sizeHint(); }

    // Finds how many tiles fit, then the rows that number needs, then spreads the tiles evenly
    // over those rows. With six tiles 100 wide and 10 apart, a width of 560 fits (560 + 10) / 110
    // = 5, which needs 2 rows and so gives 3 columns, not five tiles and a lone sixth. The result
    // is at least 1, so callers can divide by it.
    int columnsFor(int width) const {
        const int tiles = count();
        if (tiles == 0)
            return 1;
        // One spacing is added to the width because the last tile in a row has no gap after it.
        // The clamp keeps one column when not even a single tile fits, and the inner maximum keeps
        // the divisor above zero.
        const int fit =
            std::clamp((width + spacing()) / std::max(1, tileSize().width() + spacing()), 1, tiles);
        const int rows = (tiles + fit - 1) / fit;
        return (tiles + rows - 1) / rows;
    }

    // The size of the grid with that many columns, counting gaps between tiles but none at the
    // outer edges. Six tiles of 100 by 80, 10 apart, in 3 columns make 320 by 170. The column
    // count must be at least 1.
    QSize block(int columns) const {
        if (m_items.isEmpty())
            return {0, 0};
        const QSize tile = tileSize();
        const int rows = (count() + columns - 1) / columns;
        return {columns * tile.width() + (columns - 1) * spacing(),
                rows * tile.height() + (rows - 1) * spacing()};
    }

    QList<QLayoutItem*> m_items;
};

} // namespace

// The order is the order of preference: openSoundSettings() starts the first of these it can. The
// GNOME and KDE settings are opened directly at their sound page, and pavucontrol, which is a
// sound mixer as a whole, needs no argument.
QList<PreMeetingView::SettingsCommand> PreMeetingView::soundSettingsCommands() {
    return {
        {QStringLiteral("gnome-control-center"), {QStringLiteral("sound")}},
        {QStringLiteral("systemsettings"), {QStringLiteral("kcm_pulseaudio")}},
        {QStringLiteral("pavucontrol"), {}},
    };
}

// Walks the commands until one starts. A program that is missing from PATH is passed over, and one
// that is found but fails to start is logged before the next is tried. True means that a process
// was launched, not that its window has appeared.
bool PreMeetingView::openSoundSettings() {
    for (const SettingsCommand& command : soundSettingsCommands()) {
        const QString program = QStandardPaths::findExecutable(command.program);
        if (program.isEmpty())
            continue;
        if (QProcess::startDetached(program, command.arguments)) {
            console.info().noquote() << "Opened the sound settings with" << command.program;
            return true;
        }
        console.warning().noquote() << "Could not start" << program;
    }
    console.warning().noquote() << "No sound settings program found on PATH";
    return false;
}

// Looks the programs up without starting any, so that makeStartRefusal() can leave out a button
// that would have nothing to open. A later start can still fail, which openSoundSettings() reports
// by its result.
bool PreMeetingView::canOpenSoundSettings() {
    const QList<SettingsCommand> commands = soundSettingsCommands();
    return std::any_of(commands.cbegin(), commands.cend(), [](const SettingsCommand& command) {
        return !QStandardPaths::findExecutable(command.program).isEmpty();
    });
}

PreMeetingView::PreMeetingView(SessionManager& sessionManager, AppSettings& settings,
                               UpcomingMeetings& upcomingMeetings, QWidget* parent)
    : QWidget(parent)
    , m_sessionManager(sessionManager)
    , m_settings(settings)
    , m_upcomingMeetings(upcomingMeetings) {
    setObjectName(QStringLiteral("PreMeetingView"));
    setAcceptDrops(true);

    // The background belongs to no layout: it is lowered beneath the scroll area here and
    // resizeEvent() stretches it over the view.
    m_background = new AtmosphericBackground(this);
    m_background->lower();

    // The form is taller than a window of the smaller sizes leaves for it, and its rows are of fixed
    // sizes: rather than be squeezed onto each other, they scroll, over the background.
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    auto* scrollArea = new QScrollArea(this);
    scrollArea->setObjectName(QStringLiteral("idleScrollArea"));
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setWidgetResizable(true);
    scrollArea->viewport()->setAutoFillBackground(false);
    // The page has to exist before the build methods run, since buildHeader() makes the header and
    // the glow as its children.
    m_page = new QWidget(scrollArea);
    m_page->setObjectName(QStringLiteral("idlePage"));
    scrollArea->setWidget(m_page);
    // Set only after setWidget(), which gives the page a fill of its own.
    m_page->setAutoFillBackground(false);
    frame->addWidget(scrollArea);

    auto* column = new QVBoxLayout(m_page);
    column->setContentsMargins(16, 24, 16, 24);
    column->setSpacing(24);
    // This stretch and its twin after the form share the spare height, so the content sits in the
    // middle of a tall window. When there is no height to spare they shrink to nothing and the
    // page scrolls.
    column->addStretch(1);
    // The header and the tiles centre what they hold themselves and take the whole width: the
    // subtitle and the tile rows break by that width, which is the one their height is asked for.
    column->addWidget(buildHeader());

    auto* form = new QVBoxLayout;
    form->setSpacing(24);
    form->addWidget(buildModePicker(), 0, Qt::AlignHCenter);
    form->addWidget(buildTemplateRow());
    form->addWidget(buildVaultWarning(), 0, Qt::AlignHCenter);
    form->addWidget(buildStartButton(), 0, Qt::AlignHCenter);
    form->addWidget(buildTitleField(), 0, Qt::AlignHCenter);
    form->addWidget(buildPrepareRow(), 0, Qt::AlignHCenter);
    // The form's rows were created as children of the view. Joining the form to the page's layout
    // moves them to the page, so they scroll with it.
    column->addLayout(form);
    column->addStretch(1);

    // Laid over the whole screen, not placed in the layout; resizeEvent() sizes it and
    // setDropTargeted() shows and raises it.
    m_dropHighlight = new AudioDropHighlight(this);
    m_dropHighlight->hide();

    // Both signals lead to the same refresh, which asks for the next event afresh and so does not
    // depend on which of the two arrives, or in what order.
    connect(&m_upcomingMeetings, &UpcomingMeetings::eventsApplied, this, &PreMeetingView::refreshPrepareRow);
    connect(&m_upcomingMeetings, &UpcomingMeetings::nextEventChanged, this,
            &PreMeetingView::refreshPrepareRow);

    connect(&m_settings, &AppSettings::captureModeChanged, this, &PreMeetingView::showCaptureMode);
    connect(&m_settings, &AppSettings::meetingTemplateChanged, this, &PreMeetingView::showMeetingTemplate);
    connect(&m_settings, &AppSettings::vaultPathChanged, this, &PreMeetingView::refreshVaultWarning);
    connect(&m_sessionManager, &SessionManager::fileTranscriptionErrorChanged, this,
            &PreMeetingView::showTranscriptionFailure);

    // The signals above report later changes, so the present state is read once by hand. These
    // calls come after the builds because applyColours(), which showCaptureMode() also runs,
    // touches the title field, the prepare row and the mode buttons together.
    showCaptureMode();
    showMeetingTemplate();
    refreshVaultWarning();
    refreshPrepareRow();
    applyColours();
    // A dropped file that failed sent the window back here; this screen says why.
    showTranscriptionFailure();
}

PreMeetingView::~PreMeetingView() = default;

QWidget* PreMeetingView::buildHeader() {
    auto* header = new QWidget(m_page);
    header->setObjectName(QStringLiteral("header"));
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);

    // The glow spreads well beyond the icon, under the texts around it, so it is no part of the
    // column: it lies on the page itself, kept centred behind the icon wherever the column puts it.
    m_glow = new AmbientGlow(NuvraTheme::accent(), glowRadius, m_page);
    m_glow->setObjectName(QStringLiteral("headerGlow"));
    // Stacking works between siblings, which is why the glow and the header are both children of
    // the page.
    m_glow->stackUnder(header);
    auto* icon = new QLabel(header);
    icon->setObjectName(QStringLiteral("appIcon"));
    icon->setAccessibleName(QStringLiteral("Nuvra app icon"));
    icon->setFixedSize(iconSide, iconSide);
    // The size is given in logical pixels along with the screen's pixel ratio, so at a ratio of 2
    // the icon is rendered from 192 by 192 pixels and stays sharp.
    icon->setPixmap(SymbolIcon::applicationIcon().pixmap(QSize(iconSide, iconSide), devicePixelRatioF()));
    // The background drifts and repaints what lies on it, the icon too: its shadow is made once.
    icon->setGraphicsEffect(
        new CachedShadowEffect(NuvraTheme::withOpacity(NuvraTheme::accent(), 0.2), 20, QPointF(0, 4), icon));
    m_icon = icon;
    // The icon's place on the page is the sum of two positions, its own in the header and the
    // header's on the page. A header that moves sends the icon no move event, so both are watched
    // and either one makes eventFilter() place the glow again.
    icon->installEventFilter(this);
    header->installEventFilter(this);
    layout->addWidget(icon, 0, Qt::AlignHCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto* title = new QLabel(QStringLiteral("Nuvra Notes"), header);
    title->setObjectName(QStringLiteral("headerTitle"));
    QFont titleFont = NuvraTheme::titleFont();
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignHCenter);
    texts->addWidget(title, 0, Qt::AlignHCenter);
    auto* subtitle =
        secondaryLabel(QStringLiteral("Real-time transcription with AI-powered suggestions"), header);
    subtitle->setObjectName(QStringLiteral("headerSubtitle"));
    subtitle->setFont(NuvraTheme::subtitleFont());
    subtitle->setAlignment(Qt::AlignHCenter);
    // A narrow pane breaks the line rather than cut it at both ends.
    subtitle->setWordWrap(true);
    m_secondaryLabels.append(subtitle);
    texts->addWidget(subtitle);
    layout->addLayout(texts);
    return header;
}

// The two buttons form one exclusive switch. The mode's raw value is stored on the button for
// showCaptureMode() to match against the setting, and the symbol's name is stored for
// applyColours(), which draws the icon again in the colour that suits the button's state.
QWidget* PreMeetingView::buildModePicker() {
    auto* picker = new QWidget(this);
    picker->setObjectName(QStringLiteral("captureModePicker"));
    picker->setAccessibleName(QStringLiteral("Mode"));
    picker->setFixedWidth(modePickerWidth);
    auto* row = new QHBoxLayout(picker);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* group = new QButtonGroup(picker);
    group->setExclusive(true);
    const QList<std::pair<CaptureMode, std::pair<QString, QString>>> modes{
        {CaptureMode::call, {QStringLiteral("Call"), QStringLiteral("phone.fill")}},
        {CaptureMode::memo, {QStringLiteral("Memo"), QStringLiteral("mic.fill")}},
    };
    for (const auto& [mode, look] : modes) {
        auto* button = new QPushButton(look.first, picker);
        button->setObjectName(QStringLiteral("captureMode_") + rawValue(mode));
        button->setCheckable(true);
        button->setProperty("captureMode", rawValue(mode));
        button->setProperty("symbol", look.second);
        SymbolIcon::tag(button, look.second);
        button->setCursor(Qt::PointingHandCursor);
        group->addButton(button);
        row->addWidget(button, 1);
        m_modeButtons.append(button);
        // The mode is copied into a capture of its own because it comes from a structured binding,
        // which C++ before C++20 does not let a lambda capture by name alone.
        connect(button, &QPushButton::clicked, this,
                [this, mode = mode] { m_settings.setCaptureMode(mode); });
    }
    return picker;
}

// Makes one tile per template. A click writes the template to the settings, and
// showMeetingTemplate() marks the tile once the settings report the change, so a change made
// elsewhere is shown in the same way.
QWidget* PreMeetingView::buildTemplateRow() {
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("templateRow"));
    // The tiles keep room for their shadow around them; 10 apart from tile to tile.
    auto* layout = new TemplateTileRows(row, 10 - 2 * TemplateButton::shadowMargin);
    for (MeetingTemplate meetingTemplate : allMeetingTemplates()) {
        auto* button = new TemplateButton(meetingTemplate, false, row);
        connect(button, &TemplateButton::clicked, this,
                [this, meetingTemplate] { m_settings.setMeetingTemplate(meetingTemplate); });
        layout->addWidget(button);
        m_templateButtons.append(button);
    }
    return row;
}

// Builds the row without deciding whether it shows; refreshVaultWarning() does that. The orange is
// set here for good, so the text is not among the labels that applyColours() recolours.
QWidget* PreMeetingView::buildVaultWarning() {
    auto* warning = new QWidget(this);
    warning->setObjectName(QStringLiteral("vaultWarning"));
    auto* row = new QHBoxLayout(warning);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const QColor orange = StyleKit::orange();
    auto* symbol = new QLabel(warning);
    const QFont caption = StyleKit::caption(font());
    const int side = QFontMetrics(caption).height();
    symbol->setPixmap(SymbolIcon::icon(QStringLiteral("exclamationmark.triangle.fill"), orange)
                          .pixmap(QSize(side, side), devicePixelRatioF()));
    SymbolIcon::tag(symbol, QStringLiteral("exclamationmark.triangle.fill"));
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    auto* text = new QLabel(QStringLiteral("No vault configured — transcripts won't be saved"), warning);
    text->setObjectName(QStringLiteral("vaultWarningText"));
    text->setFont(caption);
    QPalette orangeText = text->palette();
    orangeText.setColor(QPalette::WindowText, orange);
    text->setPalette(orangeText);
    row->addWidget(text, 0, Qt::AlignVCenter);
    m_vaultWarning = warning;
    return warning;
}

QWidget* PreMeetingView::buildStartButton() {
    // The button grows by 3 % under the pointer; the slot keeps that room so nothing around moves.
    m_startSlot = new QWidget(this);
    m_startSlot->setObjectName(QStringLiteral("startButtonSlot"));
    // The button is a child of the slot but in no layout, because applyHover() sets its geometry
    // by hand. A layout would put it back to its own size during the animation.
    m_startButton = new QPushButton(QStringLiteral("Start Recording"), m_startSlot);
    m_startButton->setObjectName(QStringLiteral("startButton"));
    m_startButton->setIcon(SymbolIcon::icon(QStringLiteral("record.circle"), Qt::white));
    SymbolIcon::tag(m_startButton, QStringLiteral("record.circle"));
    StyleKit::setControlSize(m_startButton, StyleKit::ControlSize::large);
    m_startButton->setFont(StyleKit::headline(m_startButton->font()));
    m_startButton->setProperty("controlPaddingV", 12);
    m_startButton->setProperty("controlPaddingH", 28);
    StyleKit::makeProminent(m_startButton, NuvraTheme::accent(), StyleKit::ControlSize::large);
    m_startButton->setCursor(Qt::PointingHandCursor);
    m_startButton->installEventFilter(this);
    // Read only after the icon, the font, the padding and the control size are set, since they all
    // count in the size hint. The slot is fixed from it: a button of 180 by 44 grows to at most
    // 186 by 46, and 8 more pixels each way make a slot of 194 by 54.
    const QSize base = m_startButton->sizeHint();
    m_startSlot->setFixedSize(int(std::ceil(base.width() * hoverScale)) + 8,
                              int(std::ceil(base.height() * hoverScale)) + 8);

    auto* shadow = new QGraphicsDropShadowEffect(m_startButton);
    shadow->setColor(NuvraTheme::withOpacity(NuvraTheme::accent(), 0));
    shadow->setBlurRadius(0);
    shadow->setOffset(0, 2);
    m_startButton->setGraphicsEffect(shadow);

    m_hoverAnimation = new QVariantAnimation(this);
    m_hoverAnimation->setDuration(hoverMs);
    m_hoverAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { applyHover(value.toReal()); });
    // Puts the button in its resting place, which nothing else does before the first hover. It
    // follows the shadow's installation so that the shadow is switched off from the start.
    applyHover(0);

    connect(m_startButton, &QPushButton::clicked, this, &PreMeetingView::startTapped);
    return m_startSlot;
}

QWidget* PreMeetingView::buildTitleField() {
    m_titleField = new QLineEdit(this);
    m_titleField->setObjectName(QStringLiteral("titleField"));
    m_titleField->setPlaceholderText(QStringLiteral("Meeting title (optional)"));
    m_titleField->setAccessibleName(QStringLiteral("Meeting title (optional)"));
    m_titleField->setAlignment(Qt::AlignCenter);
    m_titleField->setFont(StyleKit::callout(font()));
    m_titleField->setFixedWidth(titleFieldWidth);
    // A file dropped on the field is meant for the screen, not typed into the title.
    m_titleField->setAcceptDrops(false);
    // Fires for typed text and also when startTapped() or prepareNextEvent() fills in an event's
    // title, so listeners hear of both.
    connect(m_titleField, &QLineEdit::textChanged, this, &PreMeetingView::meetingTitleChanged);
    return m_titleField;
}

// A push button that carries its own row of labels. Its texts are empty until refreshPrepareRow()
// fills them, and that method also hides the whole button when there is no event.
QWidget* PreMeetingView::buildPrepareRow() {
    m_prepareButton = new QPushButton(this);
    m_prepareButton->setObjectName(QStringLiteral("prepareButton"));
    m_prepareButton->setCursor(Qt::PointingHandCursor);
    m_prepareButton->setFlat(true);
    auto* row = new QHBoxLayout(m_prepareButton);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    auto* calendar =
        StyleKit::symbolLabel(QStringLiteral("calendar"), NuvraTheme::accent(), 0, m_prepareButton);
    row->addWidget(calendar, 0, Qt::AlignVCenter);
    m_prepareTitle = new QLabel(m_prepareButton);
    m_prepareTitle->setObjectName(QStringLiteral("prepareTitle"));
    m_prepareTitle->setTextFormat(Qt::PlainText);
    m_prepareTitle->setFont(StyleKit::callout(font()));
    row->addWidget(m_prepareTitle, 0, Qt::AlignVCenter);
    m_prepareTime = secondaryLabel(QString(), m_prepareButton);
    m_prepareTime->setObjectName(QStringLiteral("prepareTime"));
    m_prepareTime->setFont(StyleKit::caption(font()));
    m_secondaryLabels.append(m_prepareTime);
    row->addWidget(m_prepareTime, 0, Qt::AlignVCenter);
    m_prepareChevron = new QLabel(m_prepareButton);
    m_prepareChevron->setObjectName(QStringLiteral("prepareChevron"));
    SymbolIcon::tag(m_prepareChevron, QStringLiteral("chevron.right"));
    row->addWidget(m_prepareChevron, 0, Qt::AlignVCenter);
    // Mouse events pass through the labels to the button beneath, so the row presses and shows its
    // cursor as one piece wherever it is hit.
    for (QLabel* label : m_prepareButton->findChildren<QLabel*>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_prepareButton->setStyleSheet(
        QStringLiteral("QPushButton#prepareButton { background-color: %1; border: none; border-radius: 8px; }"
                       " QPushButton#prepareButton:pressed { background-color: %2; }")
            .arg(StyleKit::rgba(NuvraTheme::accent(), 0.06), StyleKit::rgba(NuvraTheme::accent(), 0.12)));
    connect(m_prepareButton, &QPushButton::clicked, this, &PreMeetingView::prepareNextEvent);
    return m_prepareButton;
}

QString PreMeetingView::meetingTitle() const {
    return m_titleField->text();
}

void PreMeetingView::showCaptureMode() {
    const QString mode = rawValue(m_settings.captureMode());
    // The order of the buttons does not matter here. An exclusive group ignores the unchecking of
    // its checked button, but checking the other one then releases it, so the loop ends with the
    // setting's mode chosen either way.
    for (QAbstractButton* button : std::as_const(m_modeButtons))
        button->setChecked(button->property("captureMode").toString() == mode);
    // The buttons' icons are tinted by their checked state, so they have to be drawn again after
    // it changes.
    applyColours();
}

void PreMeetingView::showMeetingTemplate() {
    const MeetingTemplate selected = m_settings.meetingTemplate();
    for (TemplateButton* button : std::as_const(m_templateButtons))
        button->setSelected(button->meetingTemplate() == selected);
}

// The folder can go away outside Nuvra, so this is asked again whenever the user may look.
void PreMeetingView::refreshVaultWarning() {
    m_vaultWarning->setVisible(!m_settings.resolvedVaultURL().has_value());
}

// Shows the next event or hides the row. Without an event the texts and the accessible name are
// cleared too, so the hidden button keeps nothing of an event that has passed.
void PreMeetingView::refreshPrepareRow() {
    const std::optional<CalendarEvent> event = m_upcomingMeetings.nextEvent();
    m_prepareButton->setVisible(event.has_value());
    if (!event) {
        m_prepareTitle->clear();
        m_prepareTime->clear();
        m_prepareButton->setAccessibleName(QString());
        return;
    }
    const QString time = startTimeText(*event);
    m_prepareTitle->setText(event->title);
    m_prepareTime->setText(time);
    m_prepareButton->setAccessibleName(QStringLiteral("Prepare meeting: ") + event->title +
                                       QStringLiteral(" at ") + time);
    // A push button's own size hint knows nothing of a layout inside it, so the size is taken from
    // that layout. This has to follow the new texts, or a longer title would be held to the width
    // of the one before.
    m_prepareButton->setFixedSize(m_prepareButton->layout()->sizeHint());
}

// Gives the palette's colours to what does not take them up by itself: labels with a palette of
// their own, tinted pixmaps and style sheets with colours written into them. It therefore runs
// again on a palette change, and whenever the chosen mode changes.
void PreMeetingView::applyColours() {
    const QColor secondary = StyleKit::secondaryText(palette());
    for (QLabel* label : std::as_const(m_secondaryLabels)) {
        QPalette quiet = label->palette();
        quiet.setColor(QPalette::WindowText, secondary);
        label->setPalette(quiet);
    }
    const QColor primary = palette().color(QPalette::WindowText);
    // Inside the styled row the title would keep the colours it was first drawn with.
    QPalette titleText = m_prepareTitle->palette();
    titleText.setColor(QPalette::WindowText, primary);
    m_prepareTitle->setPalette(titleText);
    const int chevronSide = QFontMetrics(StyleKit::caption(font())).height() - 2;
    m_prepareChevron->setPixmap(
        SymbolIcon::icon(QStringLiteral("chevron.right"), NuvraTheme::withOpacity(primary, 0.3))
            .pixmap(QSize(chevronSide, chevronSide), devicePixelRatioF()));
    m_titleField->setStyleSheet(
        QStringLiteral("QLineEdit#titleField { background: transparent; border: 1px solid %1;"
                       " border-radius: %2px; padding: 8px 16px; }")
            .arg(StyleKit::rgba(primary, 0.12))
            .arg(m_titleField->sizeHint().height() / 2));

    // Two segments of one control: the chosen one filled with the accent.
    const QColor accent = NuvraTheme::accent();
    const QString segment =
        QStringLiteral("QPushButton { border: 1px solid %1; padding: 4px 10px; background: %2; }"
                       " QPushButton:checked { background: %3; color: white; border-color: %3; }");
    // The first button gets the rounded left corners and any other the rounded right ones. That
    // suits two modes; a third would need a middle case with square corners.
    for (int index = 0; index < m_modeButtons.size(); ++index) {
        QAbstractButton* button = m_modeButtons.at(index);
        const bool first = index == 0;
        const QString corners = first
                                    ? QStringLiteral(" QPushButton { border-top-left-radius: 6px;"
                                                     " border-bottom-left-radius: 6px; border-right: none; }")
                                    : QStringLiteral(" QPushButton { border-top-right-radius: 6px;"
                                                     " border-bottom-right-radius: 6px; }");
        // The corner rules are appended last so that the first button's missing right border
        // overrides the full border set before it. The seam between the two is then drawn once, by
        // the second button's left edge.
        button->setStyleSheet(
            segment.arg(StyleKit::rgba(primary, 0.18), StyleKit::rgba(primary, 0.04), accent.name()) +
            corners);
        // A style sheet can change the text colour of a checked button but not the colours inside
        // its pixmap, so the icon is chosen here to match: white on the accent, the primary text
        // colour otherwise.
        const bool checked = button->isChecked();
        button->setIcon(
            SymbolIcon::icon(button->property("symbol").toString(), checked ? QColor(Qt::white) : primary));
    }
}

// Checks the permission first, so a refusal leaves the title field and the session as they were.
// With an upcoming event the meeting starts with that event's context and end time; without one it
// is a plain recording under the typed title.
void PreMeetingView::startTapped() {
    console.info().noquote() << "Start button tapped";
    if (const auto refusal = m_sessionManager.permissionStartError()) {
        showStartRefusal(*refusal);
        return;
    }
    console.info().noquote() << "Validation passed, calling startRecording()";
    if (const std::optional<CalendarEvent> event = m_upcomingMeetings.nextEvent()) {
        // Only an empty title gives way to the event's; a title of spaces is the user's.
        if (m_titleField->text().isEmpty())
            m_titleField->setText(event->title);
        m_sessionManager.startCalendarMeeting(m_settings, m_titleField->text(), event->promptContext(),
                                              event->endDate);
    } else {
        m_sessionManager.startRecording(m_settings, m_titleField->text());
    }
}

// Asks for the event again at the click, since the one on the button may be gone by now; in that
// case the row is refreshed away and nothing is prepared. The title goes into the field, not to
// the manager, and is passed on when the recording starts.
void PreMeetingView::prepareNextEvent() {
    const std::optional<CalendarEvent> event = m_upcomingMeetings.nextEvent();
    if (!event) {
        refreshPrepareRow();
        return;
    }
    if (m_titleField->text().isEmpty())
        m_titleField->setText(event->title);
    m_sessionManager.prepareMeeting(event->promptContext(), event->endDate);
}

// Judges the file by its name alone. The suffix is what follows the last dot, in lower case, so
// "talk.final.MP3" counts as mp3, and a name without a suffix is refused. The contents are not
// opened here.
void PreMeetingView::handleDrop(const QUrl& url) {
    // A link dragged from a browser is no file of this computer.
    const bool local = url.isLocalFile() && !url.toLocalFile().isEmpty();
    const QString extension = local ? QFileInfo(url.toLocalFile()).suffix().toLower() : QString();
    if (!local || extension.isEmpty() || !AudioFileTranscriber::supportedExtensions().contains(extension)) {
        console.info().noquote() << "Refusing a dropped item that is no supported audio file";
        showDropError();
        return;
    }
    console.info().noquote() << "Transcribing a dropped" << extension << "file";
    // The manager carries the work on after this screen has gone, which it does as the phase moves.
    m_sessionManager.transcribeAudioFile(url, m_settings);
}

// Keeps one alert at a time. The old one is cut off from this view before it is closed, so its
// closing cannot be taken for an answer; its own link to deleteLater() has the alert as receiver,
// survives the cut and frees it.
void PreMeetingView::presentAlert(QMessageBox* alert) {
    if (m_alert) {
        m_alert->disconnect(this);
        m_alert->done(QMessageBox::Rejected);
    }
    m_alert = alert;
    connect(alert, &QDialog::finished, alert, &QObject::deleteLater);
    // Returns at once instead of waiting for an answer, so callers go on while the alert is still
    // on screen.
    alert->open();
}

// Builds the alert without showing it. The caller presents it, and presentAlert() is what arranges
// for it to be deleted when it closes.
QMessageBox* PreMeetingView::makeStartRefusal(SessionManager::StartError refusal, QWidget* parent) {
    auto* alert = new QMessageBox(parent);
    alert->setObjectName(QStringLiteral("permissionAlert"));
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(QStringLiteral("Cannot Start Recording"));
    alert->setText(QStringLiteral("Cannot Start Recording"));
    setPlainInformativeText(alert, SessionManager::startErrorMessage(refusal));
    // The desktop's sound settings are where a microphone that is there but off comes back; no
    // settings window installs a speech model, so that refusal offers none.
    if (refusal == SessionManager::StartError::microphoneNotAuthorized && canOpenSoundSettings()) {
        QPushButton* open = alert->addButton(QStringLiteral("Open Sound Settings"), QMessageBox::AcceptRole);
        alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        alert->setDefaultButton(open);
        // Cancel arrives here as well, so the button is compared before anything is opened. The
        // alert itself is the connection's context, and the connection ends with it.
        QObject::connect(alert, &QMessageBox::buttonClicked, alert, [open](QAbstractButton* button) {
            if (button == open)
                openSoundSettings();
        });
    } else {
        alert->setDefaultButton(alert->addButton(QStringLiteral("OK"), QMessageBox::RejectRole));
    }
    return alert;
}

void PreMeetingView::showStartRefusal(SessionManager::StartError refusal) {
    presentAlert(makeStartRefusal(refusal, this));
}

void PreMeetingView::showDropError() {
    auto* alert = new QMessageBox(this);
    alert->setObjectName(QStringLiteral("unsupportedFileAlert"));
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(QStringLiteral("Unsupported File"));
    alert->setText(QStringLiteral("Unsupported File"));
    // The formats are written out here, while handleDrop() checks against supportedExtensions(). A
    // change to that list needs the same change in this sentence.
    alert->setInformativeText(QStringLiteral("Please drop a .wav, .m4a, .mp3, or .caf audio file."));
    alert->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    presentAlert(alert);
}

// Tells a failed file transcription once, and only on a visible screen. With no reason there is
// nothing to tell. While the screen is hidden, as it is during construction, the failure is merely
// marked as pending and the reason stays with the manager until showEvent() brings this method
// back.
void PreMeetingView::showTranscriptionFailure() {
    const QString reason = m_sessionManager.fileTranscriptionError();
    if (reason.isEmpty())
        return;
    if (!isVisible()) {
        m_failurePending = true;
        return;
    }
    m_failurePending = false;
    auto* alert = new QMessageBox(this);
    alert->setObjectName(QStringLiteral("transcriptionFailedAlert"));
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(QStringLiteral("Transcription Failed"));
    alert->setText(QStringLiteral("Transcription Failed"));
    setPlainInformativeText(alert, reason);
    alert->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    presentAlert(alert);
    // Told once: the next idle screen does not tell it again.
    m_sessionManager.dismissFileTranscriptionError();
}

void PreMeetingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshVaultWarning();
    // A spontaneous show comes from the window system, as when a minimised window is restored. The
    // idle screen was not left in that case, so the calendar is not read again.
    if (event->spontaneous())
        return;
    // Each return to the idle screen is a moment a meeting may have been added for.
    m_upcomingMeetings.reload();
    // Put off to the next turn of the event loop, so the alert opens after the show has been
    // handled. If the screen is hidden again by then, the method marks the failure as pending once
    // more.
    if (m_failurePending)
        QTimer::singleShot(0, this, &PreMeetingView::showTranscriptionFailure);
}

// Activation is reported both when the window gains focus and when it loses it; the second check
// keeps the gain, the moment the user may come back from changing the folder.
void PreMeetingView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        refreshVaultWarning();
    else if (event->type() == QEvent::PaletteChange)
        applyColours();
}

// The background, the glow and the drop highlight are in no layout, so their places are worked out
// here.
void PreMeetingView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_background->setGeometry(rect());
    placeGlow();
    const int inset = AudioDropHighlight::inset;
    m_dropHighlight->setGeometry(rect().adjusted(inset, inset, -inset, -inset));
}

// Watches without consuming: the event goes on to the base class and then to the widget, so the
// button still gets its own enter and leave handling.
bool PreMeetingView::eventFilter(QObject* watched, QEvent* event) {
    if (m_icon && (watched == m_icon || watched == m_icon->parentWidget()) &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeGlow();
    if (watched == m_startButton) {
        if (event->type() == QEvent::Enter)
            setStartButtonHover(true);
        else if (event->type() == QEvent::Leave)
            setStartButtonHover(false);
    }
    return QWidget::eventFilter(watched, event);
}

// Maps the icon's centre to the page's coordinates, since the glow is a child of the page and not
// of the header. The glow keeps its size and is only moved.
void PreMeetingView::placeGlow() {
    const QPoint centre = m_icon->mapTo(m_page, m_icon->rect().center());
    QRect area(QPoint(), m_glow->size());
    area.moveCenter(centre);
    m_glow->setGeometry(area);
}

void PreMeetingView::setStartButtonHover(bool hover) {
    if (m_startButtonHover == hover)
        return;
    m_startButtonHover = hover;
    // A hover that turns back midway continues from where it is: leaving at 0.6 runs from 0.6 down
    // to 0 without a jump to 1 first. The state must be read before stop(), after which the
    // animation no longer counts as running.
    const qreal from = m_hoverAnimation->state() == QAbstractAnimation::Running
                           ? m_hoverAnimation->currentValue().toReal()
                           : (hover ? 0.0 : 1.0);
    m_hoverAnimation->stop();
    m_hoverAnimation->setStartValue(from);
    m_hoverAnimation->setEndValue(hover ? 1.0 : 0.0);
    m_hoverAnimation->start();
    Q_EMIT startButtonHoverChanged();
}

// 0 at rest, 1 under the pointer: the accent shadow (35 %, blur 12, 2 down) and a 3 % larger button
// about its centre.
void PreMeetingView::applyHover(qreal progress) {
    if (auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(m_startButton->graphicsEffect())) {
        shadow->setColor(NuvraTheme::withOpacity(NuvraTheme::accent(), 0.35 * progress));
        shadow->setBlurRadius(12 * progress);
        // At rest there is no shadow to draw, and an effect left on would still render the button
        // off screen at every repaint of the page.
        shadow->setEnabled(progress > 0);
    }
    // Scales from the size hint, not from the present geometry, so repeated steps do not add up
    // and progress 0 gives back the exact resting size.
    const QSize base = m_startButton->sizeHint();
    const qreal scale = 1 + (hoverScale - 1) * progress;
    const QSize scaled(int(std::round(base.width() * scale)), int(std::round(base.height() * scale)));
    const QRect slot = m_startSlot->rect();
    // QRect::center() rounds down when the width is even, and the added 1 makes up for that. In a
    // slot 194 wide the centre is 96, so a button of 180 starts at 96 - 90 + 1 = 7 and leaves 7 on
    // both sides.
    m_startButton->setGeometry(
        QRect(QPoint(slot.center().x() - scaled.width() / 2 + 1, slot.center().y() - scaled.height() / 2 + 1),
              scaled));
}

// Repeated calls with the same value do nothing, so the signal marks real changes. The highlight
// is raised when it appears because it has to lie above the scroll area.
void PreMeetingView::setDropTargeted(bool targeted) {
    if (m_isDropTargeted == targeted)
        return;
    m_isDropTargeted = targeted;
    m_dropHighlight->setVisible(targeted);
    if (targeted)
        m_dropHighlight->raise();
    Q_EMIT isDropTargetedChanged();
}

// Accepts anything that carries URLs and leaves the file type to handleDrop(). An unsupported file
// can thus be dropped and is answered with a message that names the formats.
void PreMeetingView::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDropTargeted(true);
}

void PreMeetingView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void PreMeetingView::dragLeaveEvent(QDragLeaveEvent* event) {
    QWidget::dragLeaveEvent(event);
    setDropTargeted(false);
}

void PreMeetingView::dropEvent(QDropEvent* event) {
    // Qt sends no leave event after a drop, so the highlight has to be taken down here, before any
    // of the ways out below.
    setDropTargeted(false);
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty()) {
        event->ignore();
        return;
    }
    // The drop counts as taken whatever the file turns out to be; only the first item is looked at.
    event->acceptProposedAction();
    handleDrop(urls.first());
}

} // namespace nuvra
