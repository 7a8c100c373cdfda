/*
 * Lays out the prompt and drives its entrance with a single progress value, which applyReveal
 * turns into an opacity and a top margin. reveal starts m_animation, which feeds applyReveal at
 * each step and once more at its end; conceal jumps to the settled state and hides. The buttons
 * only pass their clicks on as signals, so a click by itself does not hide the prompt.
 */
#include "meeting/AutoStopPrompt.h"

#include "meeting/MaterialPanel.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace nuvra {

namespace {

constexpr int topInset = 12;
constexpr int sideInset = 16;
// How far above its place the prompt starts its slide.
constexpr int slideDistance = 16;

} // namespace

AutoStopPrompt::AutoStopPrompt(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("AutoStopPrompt"));
    setAttribute(Qt::WA_TranslucentBackground);

    auto* place = new QVBoxLayout(this);
    place->setContentsMargins(sideInset, topInset, sideInset, 0);

    m_panel = new MaterialPanel(10, MaterialPanel::Shadow{0.12, 8, 3}, this);
    m_panel->setObjectName(QStringLiteral("panel"));
    auto* row = new QHBoxLayout(m_panel);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(10);

    row->addWidget(
        StyleKit::symbolLabel(QStringLiteral("clock.badge.checkmark"), NuvraTheme::accent(), 0, m_panel), 0,
        Qt::AlignVCenter);
    auto* text = new QLabel(QStringLiteral("Meeting ended — stop recording?"), m_panel);
    text->setObjectName(QStringLiteral("promptText"));
    text->setFont(StyleKit::callout(text->font()));
    row->addWidget(text, 0, Qt::AlignVCenter);

    m_stopButton = new QPushButton(QStringLiteral("Stop"), m_panel);
    m_stopButton->setObjectName(QStringLiteral("stopButton"));
    StyleKit::setControlSize(m_stopButton, StyleKit::ControlSize::small);
    StyleKit::makeProminent(m_stopButton, NuvraTheme::accent(), StyleKit::ControlSize::small);
    row->addWidget(m_stopButton, 0, Qt::AlignVCenter);

    m_dismissButton = new QPushButton(QStringLiteral("Dismiss"), m_panel);
    m_dismissButton->setObjectName(QStringLiteral("dismissButton"));
    StyleKit::setControlSize(m_dismissButton, StyleKit::ControlSize::small);
    row->addWidget(m_dismissButton, 0, Qt::AlignVCenter);

    place->addWidget(m_panel);

    connect(m_stopButton, &QPushButton::clicked, this, &AutoStopPrompt::stopClicked);
    connect(m_dismissButton, &QPushButton::clicked, this, &AutoStopPrompt::dismissClicked);

    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(400);
    // A light overshoot, as a spring settles.
    m_animation->setEasingCurve(QEasingCurve(QEasingCurve::OutBack));
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { applyReveal(value.toDouble()); });
    // Settles the prompt at the end without relying on the last animated value being exactly 1.
    connect(m_animation, &QVariantAnimation::finished, this, [this] { applyReveal(1.0); });
}

void AutoStopPrompt::reveal() {
    show();
    raise();
    // Stopping first lets a second reveal start over in mid-slide. Progress 0 is applied before
    // the start so that the prompt does not flash at full opacity.
    m_animation->stop();
    applyReveal(0.0);
    m_animation->start();
}

void AutoStopPrompt::conceal() {
    // A running animation would go on calling applyReveal and put the fade back, so it is stopped
    // before the prompt is settled.
    m_animation->stop();
    applyReveal(1.0);
    hide();
}

void AutoStopPrompt::applyReveal(double progress) {
    // Removing the effect also deletes it, which is why a later reveal finds none below and makes
    // a new one.
    if (progress >= 1.0) {
        // Settled: no effect left to repaint through, the panel's shadow is enough.
        setGraphicsEffect(nullptr);
        layout()->setContentsMargins(sideInset, topInset, sideInset, 0);
        return;
    }
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    // The widget owns the effect once it is set, and the later steps of the same slide reuse it.
    if (!fade) {
        fade = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(fade);
    }
    fade->setOpacity(std::clamp(progress, 0.0, 1.0));
    // The slide runs in the margin above the panel; the overshoot drops it a little below its place.
    const int top = std::max(0, topInset - slideDistance + static_cast<int>(slideDistance * progress));
    // Progress 0 gives 12 - 16 = -4, held at 0; 0.5 gives 4; 0.9 gives 10, as 14.4 is cut to 14.
    // Only the margin changes, so the widget itself keeps its place.
    layout()->setContentsMargins(sideInset, top, sideInset, 0);
}

} // namespace nuvra
