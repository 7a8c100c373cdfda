/*
 * Builds a fixed page in the constructor: one column that holds, from top to bottom, the icon, the
 * heading, the body text and a centred block of symbol-and-text rows. Nothing is kept in members,
 * so the labels live through Qt's parent ownership and are told apart later by their object names.
 * The column is opened by stepColumn first and finished by closeColumn last, once all the rows are
 * in.
 */
#include "settings/WelcomeStep.h"

#include "settings/OnboardingParts.h"
#include "settings/OnboardingView.h"
#include "settings/SettingsTabPage.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"
#include "ui/SymbolIcon.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace nuvra {

WelcomeStep::WelcomeStep(QWidget* parent)
    : QWidget(parent) {
    using namespace OnboardingParts;
    QVBoxLayout* column = stepColumn(this);
    // The design sizes this step's type in the sheet's own units, the pixels of its fixed frame; at
    // the theme's point sizes and the usual spacing it would not fit the 420 of the sheet.
    column->setSpacing(8);
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("applicationIcon"));
    icon->setPixmap(SymbolIcon::applicationIcon().pixmap(96, 96));
    icon->setFixedSize(96, 96);
    // The label takes ownership of the effect when it is set. With no offset the shadow spreads
    // evenly on all sides, and an alpha of 84 out of 255 makes it about a third opaque.
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(0, 0, 0, 84));
    icon->setGraphicsEffect(shadow);
    column->addWidget(icon, 0, Qt::AlignHCenter);

    QLabel* heading = centredText(OnboardingView::title(OnboardingView::welcome));
    heading->setObjectName(QStringLiteral("stepTitle"));
    QFont display = NuvraTheme::displayFont();
    // A pixel size replaces the point size the theme font came with; only this local copy changes.
    display.setPixelSize(34);
    heading->setFont(display);
    column->addWidget(heading);
    QLabel* body = centredText(OnboardingView::text(OnboardingView::welcome));
    body->setObjectName(QStringLiteral("stepText"));
    QFont serif = NuvraTheme::serifBodyFont();
    serif.setPixelSize(16);
    body->setFont(serif);
    StyleKit::setTextColor(body, TextRole::secondary);
    column->addWidget(body);

    auto* features = new QVBoxLayout;
    features->setSpacing(6);
    features->setContentsMargins(0, 4, 0, 0);
    // Symbols are read as Latin-1 and texts as UTF-8 below, so only a text may hold characters
    // beyond ASCII.
    const struct {
        const char* symbol;
        const char* text;
    } rows[] = {{"waveform", "Live transcription with speaker detection"},
                {"brain.head.profile", "AI-powered questions, facts, and connections"},
                {"doc.text", "Auto-save transcripts and summaries"},
                {"calendar", "Calendar-aware meeting context"}};
    for (const auto& row : rows) {
        auto* line = new QHBoxLayout;
        line->setSpacing(12);
        QLabel* symbol = symbolLabel(QString::fromLatin1(row.symbol), 18, NuvraTheme::accent());
        // A fixed width lines the texts up whatever the width of each symbol: every text starts 24
        // + 12 = 36 from the row's leading edge.
        symbol->setFixedWidth(24);
        line->addWidget(symbol);
        QLabel* label = SettingsTabPage::calloutLabel(QString::fromUtf8(row.text));
        label->setObjectName(QStringLiteral("featureText"));
        line->addWidget(label, 1);
        features->addLayout(line);
    }
    // Equal stretches on both sides share the spare width, which centres the block as a whole
    // while its rows stay aligned with one another.
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addLayout(features);
    centred->addStretch(1);
    column->addLayout(centred);
    closeColumn(column);
}

} // namespace nuvra
