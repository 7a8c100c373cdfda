/*
 * Switches a capsule between two states from the session's level and pause signals. Both signals
 * lead to follow(), which creates, feeds or deletes the meter child; paintEvent() then reads
 * whether m_meter is null to decide if the flat line is drawn beneath the border.
 */
#include "panels/LevelPill.h"

#include "engine/SessionManager.h"
#include "panels/AudioWaveformView.h"
#include "ui/StyleKit.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace nuvra {

LevelPill::LevelPill(SessionManager& sessionManager, QSize meterSize, QSize padding, QWidget* parent)
    : QWidget(parent)
    , m_sessionManager(sessionManager)
    , m_meterSize(meterSize)
    , m_padding(padding) {
    setObjectName(QStringLiteral("levelPill"));
    setFixedSize(sizeHint());
    connect(&m_sessionManager, &SessionManager::audioLevelChanged, this, &LevelPill::follow);
    connect(&m_sessionManager, &SessionManager::isPausedChanged, this, &LevelPill::follow);
    follow();
}

AudioWaveformView* LevelPill::meter() const {
    return m_meter.data();
}

QSize LevelPill::sizeHint() const {
    // Padding counts on both sides: a 60 by 20 meter with padding 8 by 4 gives 76 by 28.
    return m_meterSize + 2 * m_padding;
}

void LevelPill::follow() {
    const AudioLevel level = m_sessionManager.audioLevel();
    // A NaN or infinite level counts as silence, so it never reaches the meter.
    const bool hearing = !m_sessionManager.isPaused() && std::isfinite(level.rms) && level.rms > 0;
    if (hearing && !m_meter) {
        m_meter = new AudioWaveformView(level, barCount, this);
        m_meter->setGeometry(QRect(QPoint(m_padding.width(), m_padding.height()), m_meterSize));
        m_meter->show();
        update();
    } else if (!hearing && m_meter) {
        // Deleting the meter also clears the QPointer, so the repaint draws the line and the next
        // sound builds a new meter.
        delete m_meter.data();
        update();
    } else if (m_meter) {
        m_meter->setLevel(level);
    }
}

void LevelPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the 0.5 pen, so the stroke stays inside the widget.
    const QRectF capsule = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    const qreal radius = capsule.height() / 2;
    if (!m_meter) {
        // The line, 4 high across the meter's frame less 4 each side.
        const QRectF line(m_padding.width() + 4, m_padding.height() + (m_meterSize.height() - 4) / 2.0,
                          m_meterSize.width() - 8, 4);
        QPainterPath path;
        path.addRoundedRect(line, 2, 2);
        painter.fillPath(path, NuvraTheme::withOpacity(StyleKit::secondaryText(palette()), 0.18));
    }
    QPen border(StyleKit::onPrimary(palette(), 0.12), 0.5);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(capsule, radius, radius);
}

} // namespace nuvra
