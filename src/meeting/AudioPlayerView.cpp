/*
 * Turns clicks, drags and keys into calls on the shared playback model, and redraws the bar from
 * the model's signals. The handlers do not write the labels or the play icon themselves: they call
 * seek, play, pause or stop, the model emits a change, and refresh or refreshPosition copies its
 * state back into the widgets. The model may be destroyed before the bar, so each handler tests
 * m_state first. Colours follow a similar path: applyColors tints labels and icons, then ends in
 * refresh.
 */
#include "meeting/AudioPlayerView.h"

#include "core/MeetingText.h"
#include "meeting/AudioPlayerState.h"
#include "meeting/MaterialPanel.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"
#include "ui/SymbolIcon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace nuvra {

namespace {

constexpr int labelWidth = 40;
constexpr qreal playerCornerRadius = 10;
// The slider counts milliseconds.
constexpr double sliderScale = 1000.0;

} // namespace

AudioPlayerView::AudioPlayerView(AudioPlayerState* state, OnSeek onSeek, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_onSeek(std::move(onSeek)) {
    setObjectName(QStringLiteral("AudioPlayerView"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(6);
    column->setContentsMargins(12, 8, 12, 8);

    m_unavailableLabel = new QLabel(QStringLiteral("Unable to load audio"), this);
    m_unavailableLabel->setObjectName(QStringLiteral("unavailableLabel"));
    m_unavailableLabel->setTextFormat(Qt::PlainText);
    m_unavailableLabel->setFont(StyleKit::caption(font()));
    column->addWidget(m_unavailableLabel);

    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("positionSlider"));
    column->addWidget(m_slider);

    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    m_positionLabel = new QLabel(this);
    m_positionLabel->setObjectName(QStringLiteral("positionLabel"));
    m_positionLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_durationLabel = new QLabel(this);
    m_durationLabel->setObjectName(QStringLiteral("durationLabel"));
    m_durationLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Both labels get the same fixed width, so the buttons between the two stretches stay centred
    // and do not shift as the digits change.
    for (QLabel* label : {m_positionLabel, m_durationLabel}) {
        label->setFont(NuvraTheme::timestampFont());
        // The Part's 40 points, unless this desktop's monospaced digits need more.
        label->setFixedWidth(
            std::max(labelWidth, label->fontMetrics().horizontalAdvance(QStringLiteral("00:00")) + 4));
        label->setTextFormat(Qt::PlainText);
    }
    m_rewindButton =
        makeButton(QStringLiteral("gobackward.15"), QStringLiteral("Rewind 15 seconds"), "rewindButton");
    m_playPauseButton = makeButton(QStringLiteral("play.circle.fill"), QString(), "playPauseButton");
    m_playPauseButton->setIconSize(QSize(28, 28));
    m_forwardButton =
        makeButton(QStringLiteral("goforward.15"), QStringLiteral("Forward 15 seconds"), "forwardButton");
    m_stopButton =
        makeButton(QStringLiteral("stop.fill"), QStringLiteral("Stop and return to start"), "stopButton");

    row->addWidget(m_positionLabel);
    row->addStretch();
    row->addWidget(m_rewindButton);
    row->addWidget(m_playPauseButton);
    row->addWidget(m_forwardButton);
    row->addWidget(m_stopButton);
    row->addStretch();
    row->addWidget(m_durationLabel);
    column->addLayout(row);

    // The model clamps the target, so no range check is needed here: a rewind at 6 s asks for -9
    // and lands on 0, and a forward near the end lands on the duration.
    connect(m_rewindButton, &QToolButton::clicked, this, [this] {
        if (m_state)
            m_state->seek(m_state->currentTime() - skipSeconds);
    });
    connect(m_forwardButton, &QToolButton::clicked, this, [this] {
        if (m_state)
            m_state->seek(m_state->currentTime() + skipSeconds);
    });
    connect(m_playPauseButton, &QToolButton::clicked, this, [this] {
        if (!m_state)
            return;
        if (m_state->isPlaying()) {
            m_state->pause();
            return;
        }
        // A position left at the end (the slider dragged there) has nothing to play: the press
        // starts the recording over rather than ending at once and asking for a second one.
        const double duration = m_state->duration();
        // The tolerance of 0.001 s is one slider step. For a duration of 12.3454 s the slider's
        // last step is 12345, which seeks to 12.345, just short of the end; it still counts as the
        // end because it is above 12.3444.
        if (duration > 0 && m_state->currentTime() >= duration - 1 / sliderScale)
            m_state->seek(0);
        m_state->play();
    });
    connect(m_stopButton, &QToolButton::clicked, this, [this] {
        if (!m_state)
            return;
        m_state->stop();
        // The model's stop does not reach m_onSeek, so the owner is told of the jump here. The
        // callback is empty by default, and calling an empty std::function throws, hence the test.
        if (m_onSeek)
            m_onSeek(0);
    });

    // Pausing first keeps playback from moving the position while the handle is held. Nothing here
    // resumes it on release, so the bar stays paused after a drag.
    connect(m_slider, &QSlider::sliderPressed, this, [this] {
        if (m_state)
            m_state->pause();
    });
    connect(m_slider, &QSlider::sliderMoved, this, [this](int value) {
        if (m_state)
            m_state->seek(value / sliderScale);
    });
    // The owner hears of a drag once, at its release, and gets the model's clamped time rather
    // than the raw slider value.
    connect(m_slider, &QSlider::sliderReleased, this, [this] {
        if (m_state) {
            m_state->seek(m_state->currentTime());
            if (m_onSeek)
                m_onSeek(m_state->currentTime());
        }
    });
    // Clicks on the groove and keys move the slider without a drag.
    connect(m_slider, &QSlider::actionTriggered, this, [this](int action) {
        // A drag step also arrives as SliderMove; sliderMoved has its own handler for that, so it
        // is skipped here.
        if (!m_state || action == QAbstractSlider::SliderMove)
            return;
        // Qt emits actionTriggered after it has moved sliderPosition but before it updates value,
        // so value() would still give the place before the step.
        m_state->seek(m_slider->sliderPosition() / sliderScale);
    });

    if (m_state) {
        connect(m_state, &AudioPlayerState::isPlayingChanged, this, &AudioPlayerView::refresh);
        connect(m_state, &AudioPlayerState::durationChanged, this, &AudioPlayerView::refresh);
        connect(m_state, &AudioPlayerState::loadStateChanged, this, &AudioPlayerView::refresh);
        connect(m_state, &AudioPlayerState::currentTimeChanged, this, &AudioPlayerView::refreshPosition);
        // Qt clears QPointers before it emits destroyed, so refresh already finds no model here,
        // shows the unavailable label and disables the controls.
        connect(m_state, &QObject::destroyed, this, &AudioPlayerView::refresh);
    }
    // Comes last because it uses the labels, slider and buttons made above. Its closing refresh
    // also gives the bar its first state, which matters for a model that loaded before the bar was
    // made and will not signal that again.
    applyColors();
}

QToolButton* AudioPlayerView::makeButton(const QString& symbol, const QString& tooltip, const char* name) {
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    // The play button passes no tooltip, so its object name stands in until refresh sets "Play" or
    // "Pause".
    button->setAccessibleName(tooltip.isEmpty() ? QString::fromLatin1(name) : tooltip);
    button->setIconSize(QSize(18, 18));
    button->setIcon(SymbolIcon::icon(symbol, palette().color(QPalette::WindowText)));
    // The tag lets applyColors read the symbol back and redraw the icon in a new colour.
    SymbolIcon::tag(button, symbol);
    return button;
}

void AudioPlayerView::refresh() {
    // There are three states, not two: while the file is still loading, the controls are disabled
    // but the unavailable label stays hidden.
    const bool usable = m_state && m_state->hasPlayer();
    const bool failed = !m_state || m_state->loadFailed();
    m_unavailableLabel->setVisible(failed);
    for (QWidget* control : {static_cast<QWidget*>(m_slider), static_cast<QWidget*>(m_rewindButton),
                             static_cast<QWidget*>(m_playPauseButton), static_cast<QWidget*>(m_forwardButton),
                             static_cast<QWidget*>(m_stopButton)})
        control->setEnabled(usable);

    const bool playing = m_state && m_state->isPlaying();
    const QString symbol = playing ? QStringLiteral("pause.circle.fill") : QStringLiteral("play.circle.fill");
    m_playPauseButton->setIcon(SymbolIcon::icon(symbol, NuvraTheme::accent()));
    SymbolIcon::tag(m_playPauseButton, symbol);
    m_playPauseButton->setAccessibleName(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));

    const double duration = m_state ? m_state->duration() : 0.0;
    {
        const QSignalBlocker blocker(m_slider);
        // A duration of 83.25 s gives the range 0 to 83250. The floor of 0.01 s leaves 10 steps,
        // so the range is not empty while the duration is still 0.
        m_slider->setRange(0, int(std::lround(std::max(duration, 0.01) * sliderScale)));
    }
    m_durationLabel->setText(MeetingText::timeLabel(duration));
    refreshPosition();
}

void AudioPlayerView::refreshPosition() {
    const double position = m_state ? m_state->currentTime() : 0.0;
    m_positionLabel->setText(MeetingText::timeLabel(position));
    // While the user holds the handle only the label follows the model; setting the value then
    // would pull the handle from under the pointer.
    if (!m_slider->isSliderDown()) {
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(int(std::lround(position * sliderScale)));
    }
}

void AudioPlayerView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The palettes set in applyColors belong to child labels, so their change events go to those
    // labels and do not call this again.
    if (event->type() == QEvent::PaletteChange)
        applyColors();
}

void AudioPlayerView::applyColors() {
    {
        const QColor secondary = StyleKit::secondaryText(palette());
        for (QLabel* label : {m_positionLabel, m_durationLabel, m_unavailableLabel}) {
            QPalette labelPalette = label->palette();
            labelPalette.setColor(QPalette::WindowText, secondary);
            label->setPalette(labelPalette);
        }
        // The play button is left out because refresh picks both its symbol and its accent colour.
        for (QToolButton* button : {m_rewindButton, m_forwardButton, m_stopButton})
            button->setIcon(
                SymbolIcon::icon(SymbolIcon::symbolOf(button), palette().color(QPalette::WindowText)));
    }
    refresh();
}

void AudioPlayerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), playerCornerRadius, playerCornerRadius);
    painter.fillPath(path, NuvraTheme::cardFill(palette()));
}

} // namespace nuvra
