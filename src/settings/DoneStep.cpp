/*
 * Lays out a fixed table of tips as rows of key caps and text, all in the constructor; nothing
 * changes afterwards.
 */
#include "settings/DoneStep.h"

#include "settings/OnboardingParts.h"
#include "settings/OnboardingView.h"
#include "settings/SettingsTabPage.h"
#include "ui/KeyCapGroup.h"
#include "ui/KeyNames.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace nuvra {

namespace {

// Gives the key caps a common column. Caps narrower than this leave their text starting at 120 +
// 12 = 132 pixels, so the texts line up; wider caps push only their own text further right.
constexpr int tipKeysMinimumWidth = 120;

} // namespace

DoneStep::DoneStep(QWidget* parent)
    : QWidget(parent) {
    using namespace OnboardingParts;
    QVBoxLayout* column = stepColumn(this);
    addHeader(column, QStringLiteral("checkmark.circle.fill"), 48, NuvraTheme::green(), OnboardingView::done);
    auto* tips = new QVBoxLayout;
    tips->setSpacing(8);
    tips->setContentsMargins(0, 8, 0, 0);
    // The first entry need not be a key combination: words such as "Tray" go through the same
    // splitting and are drawn as caps too.
    const struct {
        const char* shortcut;
        const char* text;
    } rows[] = {{"Ctrl+Shift+K", "Start or stop recording from anywhere"},
                {"Shortcuts", "Fully customizable in Settings > Shortcuts"},
                {"Tray", "Quick status and controls in your tray"},
                {"Templates", "Pick 1:1, standup, etc. for tailored AI prompts"}};
    for (const auto& row : rows) {
        auto* line = new QHBoxLayout;
        line->setSpacing(12);
        auto* keys = new KeyCapGroup(shortcutDisplayParts(QString::fromLatin1(row.shortcut)));
        keys->setObjectName(QStringLiteral("tipKeys"));
        auto* frame = new QWidget;
        frame->setMinimumWidth(tipKeysMinimumWidth);
        auto* frameLayout = new QHBoxLayout(frame);
        frameLayout->setContentsMargins(0, 0, 0, 0);
        // Aligned right, so the spare width falls before the caps and they stay next to their
        // text.
        frameLayout->addWidget(keys, 0, Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(frame);
        QLabel* label = SettingsTabPage::calloutLabel(QString::fromUtf8(row.text));
        label->setObjectName(QStringLiteral("tipText"));
        StyleKit::setTextColor(label, TextRole::secondary);
        line->addWidget(label, 1);
        tips->addLayout(line);
    }
    // Equal stretches on both sides centre the tips as one block, keeping the rows aligned with
    // each other.
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addLayout(tips);
    centred->addStretch(1);
    column->addLayout(centred);
    closeColumn(column);
}

} // namespace nuvra
