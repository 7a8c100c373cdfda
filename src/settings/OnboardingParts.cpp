/*
 * Lays out the common frame of an onboarding step. stepColumn opens the column with a stretch,
 * addHeader and innerColumn fill it, and closeColumn must come last, as its matching stretch is
 * what centres the content.
 */
#include "settings/OnboardingParts.h"

#include "settings/OnboardingView.h"
#include "ui/StyleKit.h"
#include "ui/SymbolIcon.h"

#include <QLabel>
#include <QVBoxLayout>

namespace nuvra::OnboardingParts {

namespace {

constexpr int stepSpacing = 16;
constexpr int stepSideMargin = 32;

} // namespace

QVBoxLayout* stepColumn(QWidget* step) {
    auto* column = new QVBoxLayout(step);
    column->setSpacing(stepSpacing);
    column->setContentsMargins(stepSideMargin, 0, stepSideMargin, 0);
    column->addStretch(1);
    return column;
}

// Anything added to the column after this would stand below the stretch, at the bottom of the
// step.
void closeColumn(QVBoxLayout* column) {
    column->addStretch(1);
}

QLabel* symbolLabel(const QString& symbol, int size, const QColor& color) {
    auto* label = new QLabel;
    SymbolIcon::tag(label, symbol);
    label->setPixmap(SymbolIcon::icon(symbol, color).pixmap(size, size));
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Wraps long lines and also keeps the line breaks that are written into the text.
QLabel* centredText(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

// step is one of OnboardingView's step numbers; the title and the explanation are looked up there,
// so a step passes only its symbol, size and colour.
void addHeader(QVBoxLayout* column, const QString& symbol, int size, const QColor& color, int step) {
    QLabel* icon = symbolLabel(symbol, size, color);
    icon->setObjectName(QStringLiteral("stepIcon"));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    QLabel* heading = centredText(OnboardingView::title(step));
    heading->setObjectName(QStringLiteral("stepTitle"));
    QFont font = heading->font();
    font.setPointSize(22);
    font.setWeight(QFont::Medium);
    heading->setFont(font);
    column->addWidget(heading);
    QLabel* body = centredText(OnboardingView::text(step));
    body->setObjectName(QStringLiteral("stepText"));
    StyleKit::setTextColor(body, TextRole::secondary);
    column->addWidget(body);
}

// The inner layout belongs to column, so the caller only fills it.
QVBoxLayout* innerColumn(QVBoxLayout* column, int spacing, int sideMargin) {
    auto* inner = new QVBoxLayout;
    inner->setSpacing(spacing);
    inner->setContentsMargins(sideMargin, 0, sideMargin, 0);
    column->addLayout(inner);
    return inner;
}

} // namespace nuvra::OnboardingParts
