/*
 * Moves through a list of steps on a timer, with a large glowing icon for the current step above
 * rows of markers and labels. While the view is shown, a single-shot timer calls advance, which
 * has showStep update the icon, markers and label strengths, emits the change and arms the timer
 * again until the last step, which stays running. Strengths ease through an animation, or are set
 * at once while the view is hidden, and colourRows turns them into label palettes.
 */
#include "ui/ProcessingStepsView.h"

#include "ui/AmbientGlow.h"
#include "ui/NuvraTheme.h"
#include "ui/SymbolIcon.h"

#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace nuvra {

namespace {

constexpr int markerSide = 16;
constexpr int stepIconSide = 48;
constexpr qreal tertiaryStrength = 0.26;
constexpr int rowFadeMs = 400;

// Scales the alpha the colour already has, where NuvraTheme::withOpacity replaces it: a colour at
// 0.5 faded by 0.1 ends at 0.05.
QColor faded(QColor color, qreal alpha) {
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

// The marker in front of a step's label: a green check, a small spinner, or a faint circle. The
// spinner turns only while it is shown.
class StepMarker : public QWidget {
public:
    explicit StepMarker(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(markerSide, markerSide);
        m_spin = new QVariantAnimation(this);
        m_spin->setStartValue(0.0);
        m_spin->setEndValue(360.0);
        m_spin->setDuration(1000);
        // Loops until stopped, so hiding the marker or leaving the running state has to stop it.
        m_spin->setLoopCount(-1);
        QObject::connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& angle) {
            m_angle = angle.toReal();
            update();
        });
    }

    void setState(ProcessingStepsView::RowState state) {
        m_state = state;
        SymbolIcon::tag(this, state == ProcessingStepsView::RowState::done
                                  ? QStringLiteral("checkmark.circle.fill")
                              : state == ProcessingStepsView::RowState::waiting ? QStringLiteral("circle")
                                                                                : QString());
        spinWhileRunning();
        update();
    }

    ProcessingStepsView::RowState state() const { return m_state; }

protected:
    // A marker set to running while hidden, as happens in the view's constructor, was not started
    // by setState; it starts turning here.
    void showEvent(QShowEvent*) override { spinWhileRunning(); }
    void hideEvent(QHideEvent*) override { m_spin->stop(); }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRect area = rect();
        const QColor primary = palette().color(QPalette::WindowText);
        switch (m_state) {
        case ProcessingStepsView::RowState::done:
            SymbolIcon::icon(QStringLiteral("checkmark.circle.fill"), NuvraTheme::green())
                .paint(&painter, area);
            break;
        case ProcessingStepsView::RowState::waiting:
            SymbolIcon::icon(QStringLiteral("circle"), faded(primary, 0.1)).paint(&painter, area);
            break;
        case ProcessingStepsView::RowState::running: {
            // Twelve spokes fading behind the leading one, as a system spinner draws them.
            painter.translate(QRectF(area).center());
            // Rounds the angle down to a multiple of 30, so the wheel jumps spoke by spoke: 47
            // degrees is drawn as 30.
            painter.rotate(m_angle - std::fmod(m_angle, 30.0));
            for (int spoke = 0; spoke < 12; ++spoke) {
                // Opacity rises from 0.15 for the first spoke to 0.85 for the last; 11.0 keeps the
                // division from being done in integers, which would give 0 for all but the last.
                QPen pen(faded(primary, 0.15 + 0.7 * (spoke / 11.0)), 1.6, Qt::SolidLine, Qt::RoundCap);
                painter.setPen(pen);
                painter.drawLine(QPointF(0, -3.5), QPointF(0, -6.5));
                // Rotations add up, so spoke 11 lies 330 degrees clockwise of spoke 0, and the
                // wheel turns the same way with its bright end ahead.
                painter.rotate(30);
            }
            break;
        }
        }
    }

private:
    void spinWhileRunning() {
        if (m_state == ProcessingStepsView::RowState::running && isVisible())
            m_spin->start();
        else
            m_spin->stop();
    }

    ProcessingStepsView::RowState m_state = ProcessingStepsView::RowState::waiting;
    QVariantAnimation* m_spin = nullptr;
    qreal m_angle = 0;
};

} // namespace

// The lists are parallel: one index in markers, labels and strengths means one step, and the
// constructor fills them together. The widgets and the animation are children in the view's tree
// and freed by Qt; the timer is a plain member that goes with this object.
class ProcessingStepsView::Private {
public:
    QTimer stepTimer;
    AmbientGlow* glow = nullptr;
    QLabel* stepIcon = nullptr;
    QList<StepMarker*> markers;
    QList<QLabel*> labels;
    // How strongly each label is drawn (1 the text colour, tertiaryStrength for steps to come),
    // and the strengths a change of step eases from.
    QList<qreal> strengths;
    // A copy taken when a fade begins, so a step that changes in mid-fade carries on from the
    // strengths on screen.
    QList<qreal> startStrengths;
    QVariantAnimation* fade = nullptr;
};

QList<ProcessingStepsView::Step> ProcessingStepsView::meetingSteps() {
    return {
        {QStringLiteral("waveform.path"), QStringLiteral("Analyzing transcript...")},
        {QStringLiteral("text.magnifyingglass"), QStringLiteral("Extracting key points...")},
        {QStringLiteral("brain.head.profile"), QStringLiteral("Generating summary...")},
    };
}

ProcessingStepsView::ProcessingStepsView(QList<Step> steps, QWidget* parent)
    : QWidget(parent)
    , m_steps(std::move(steps))
    , d(new Private) {
    d->stepTimer.setSingleShot(true);
    // A coarse timer may fire 5 % early; the steps are promised at 2.5 s.
    d->stepTimer.setTimerType(Qt::PreciseTimer);
    d->stepTimer.setInterval(stepIntervalMs);
    connect(&d->stepTimer, &QTimer::timeout, this, &ProcessingStepsView::advance);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(24);
    column->addStretch(1);

    d->glow = new AmbientGlow(NuvraTheme::accent(), 50, this);
    auto* glowLayout = new QVBoxLayout(d->glow);
    glowLayout->setContentsMargins(0, 0, 0, 0);
    d->stepIcon = new QLabel(d->glow);
    d->stepIcon->setAlignment(Qt::AlignCenter);
    glowLayout->addWidget(d->stepIcon, 0, Qt::AlignCenter);
    column->addWidget(d->glow, 0, Qt::AlignHCenter);

    auto* list = new QVBoxLayout;
    list->setSpacing(12);
    for (const Step& step : std::as_const(m_steps)) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addStretch(1);
        auto* marker = new StepMarker(this);
        auto* label = new QLabel(step.second, this);
        label->setFont(NuvraTheme::subtitleFont());
        row->addWidget(marker, 0, Qt::AlignVCenter);
        row->addWidget(label, 0, Qt::AlignVCenter);
        row->addStretch(1);
        list->addLayout(row);
        d->markers.append(marker);
        d->labels.append(label);
        d->strengths.append(tertiaryStrength);
    }
    d->fade = new QVariantAnimation(this);
    d->fade->setStartValue(0.0);
    d->fade->setEndValue(1.0);
    d->fade->setDuration(rowFadeMs);
    d->fade->setEasingCurve(QEasingCurve::OutCubic);
    // Progress arrives already eased. A waiting row that is reached goes from 0.26 to 1, passing
    // 0.26 + 0.74 * 0.5 = 0.63 at progress 0.5, while a row already at its target stays put.
    connect(d->fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const qreal progress = value.toReal();
        for (int row = 0; row < d->strengths.size(); ++row) {
            const qreal target = row <= m_currentStep ? 1.0 : tertiaryStrength;
            d->strengths[row] = d->startStrengths.value(row, target) +
                                (target - d->startStrengths.value(row, target)) * progress;
        }
        colourRows();
    });
    column->addLayout(list);
    column->addStretch(1);

    // Comes last because it needs the rows and the fade to exist.
    showStep();
}

ProcessingStepsView::~ProcessingStepsView() {
    delete d;
}

QString ProcessingStepsView::currentLabel() const {
    return m_currentStep < m_steps.size() ? m_steps.at(m_currentStep).second : QString();
}

ProcessingStepsView::RowState ProcessingStepsView::rowState(int row) const {
    if (row < 0 || row >= d->markers.size())
        return RowState::waiting;
    return d->markers.at(row)->state();
}

void ProcessingStepsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Stopping dropped the time already waited, so a view shown again gives the current step a
    // whole interval. The isActive test keeps a running wait from being started over.
    if (m_currentStep + 1 < m_steps.size() && !d->stepTimer.isActive())
        d->stepTimer.start();
}

void ProcessingStepsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    d->stepTimer.stop();
}

void ProcessingStepsView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The labels carry a text colour of their own and would keep the old appearance's. Setting
    // their palettes sends this event to them, not to the view, so it does not loop.
    if (event->type() == QEvent::PaletteChange)
        colourRows();
}

void ProcessingStepsView::advance() {
    // On the last step nothing changes and no signal is sent, so that step keeps its spinner.
    if (m_currentStep + 1 >= m_steps.size())
        return;
    ++m_currentStep;
    showStep();
    // Sent after showStep, so a receiver that asks for currentLabel or rowState gets the new step.
    Q_EMIT currentStepChanged(m_currentStep);
    if (m_currentStep + 1 < m_steps.size() && isVisible())
        d->stepTimer.start();
}

void ProcessingStepsView::showStep() {
    if (m_currentStep < m_steps.size()) {
        const QString symbol = m_steps.at(m_currentStep).first;
        d->stepIcon->setPixmap(SymbolIcon::icon(symbol, NuvraTheme::accent())
                                   .pixmap(QSize(stepIconSide, stepIconSide), devicePixelRatioF()));
        SymbolIcon::tag(d->stepIcon, symbol);
    }
    for (int row = 0; row < d->markers.size(); ++row) {
        // With row 1 current out of three, the rows become done, running, waiting.
        d->markers.at(row)->setState(row < m_currentStep    ? RowState::done
                                     : row == m_currentStep ? RowState::running
                                                            : RowState::waiting);
    }
    // A label that comes up eases into the text colour; before the view is shown it simply is.
    d->fade->stop();
    if (isVisible()) {
        d->startStrengths = d->strengths;
        d->fade->start();
    } else {
        for (int row = 0; row < d->strengths.size(); ++row)
            d->strengths[row] = row <= m_currentStep ? 1.0 : tertiaryStrength;
        colourRows();
    }
}

void ProcessingStepsView::colourRows() {
    const QColor primary = palette().color(QPalette::WindowText);
    for (int row = 0; row < d->labels.size(); ++row) {
        QLabel* label = d->labels.at(row);
        QPalette labelPalette = label->palette();
        // Sets the text role for all colour groups and keeps the rest of the label's palette. The
        // colour starts from the view's palette because the label's own was already faded by an
        // earlier call, and fading it again would multiply the alphas.
        labelPalette.setColor(QPalette::WindowText, faded(primary, d->strengths.at(row)));
        label->setPalette(labelPalette);
    }
}

} // namespace nuvra
