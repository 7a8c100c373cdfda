#include "meeting/NoAudioBanner.h"

#include "engine/SessionManager.h"
#include "meeting/MaterialPanel.h"
#include "meeting/MeetingLog.h"
#include "ui/StyleKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace nuvra {

namespace {

const ComponentLog console = meetingLog("NoAudioBanner");

QString noAudioText() {
    return QStringLiteral("No audio detected — check your audio source");
}

} // namespace

NoAudioBanner::NoAudioBanner(SessionManager& sessionManager, AppSettings& settings, QWidget* parent)
    : QWidget(parent)
    , m_sessionManager(sessionManager)
    , m_settings(settings) {
    setObjectName(QStringLiteral("NoAudioBanner"));
    const auto [place, panel, row] = MaterialPanel::banner(*this);
    m_panel = panel;

    row->addWidget(StyleKit::symbolLabel(QStringLiteral("waveform.slash"), StyleKit::orange(), 0, m_panel), 0,
                   Qt::AlignVCenter);
    m_text = new QLabel(m_panel);
    m_text->setObjectName(QStringLiteral("bannerText"));
    m_text->setFont(StyleKit::callout(m_text->font()));
    // The reason of a failed reconnection comes from the sound system, not from us.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1, Qt::AlignVCenter);

    m_reconnectButton = new QPushButton(QStringLiteral("Reconnect"), m_panel);
    m_reconnectButton->setObjectName(QStringLiteral("reconnectButton"));
    StyleKit::setControlSize(m_reconnectButton, StyleKit::ControlSize::small);
    StyleKit::makeProminent(m_reconnectButton, StyleKit::orange(), StyleKit::ControlSize::small);
    row->addWidget(m_reconnectButton, 0, Qt::AlignVCenter);

    m_dismissButton = new QPushButton(QStringLiteral("Dismiss"), m_panel);
    m_dismissButton->setObjectName(QStringLiteral("dismissButton"));
    StyleKit::setControlSize(m_dismissButton, StyleKit::ControlSize::small);
    row->addWidget(m_dismissButton, 0, Qt::AlignVCenter);

    place->addWidget(m_panel, 0, Qt::AlignHCenter);

    connect(m_reconnectButton, &QPushButton::clicked, this, [this] {
        console.info().noquote() << "Reconnecting the audio input";
        m_sessionManager.reconnectAudio(m_settings);
    });
    // The manager raises the warning again if the silence goes on.
    connect(m_dismissButton, &QPushButton::clicked, &m_sessionManager,
            &SessionManager::dismissSilenceWarning);
    connect(&m_sessionManager, &SessionManager::showSilenceWarningChanged, this, &NoAudioBanner::follow);
    connect(&m_sessionManager, &SessionManager::audioReconnectErrorChanged, this, &NoAudioBanner::follow);
    follow();
}

void NoAudioBanner::follow() {
    const QString reconnectError = m_sessionManager.audioReconnectError();
    // A press that failed says why, so the user knows whether pressing again can help.
    m_text->setText(reconnectError.isEmpty() ? noAudioText()
                                             : QStringLiteral("Reconnect failed: ") + reconnectError);
    // The warning fits on one line; a reason wraps at a width of its own, and the row grows to show
    // all of it (the panel's layout does not ask a wrapping label for its height by itself).
    const int oneLine = m_text->fontMetrics().horizontalAdvance(noAudioText()) + 2;
    const int width = reconnectError.isEmpty() ? oneLine : std::max(oneLine, 460);
    m_text->setFixedWidth(width);
    m_text->setMinimumHeight(m_text->heightForWidth(width));
    const bool shown = m_sessionManager.showSilenceWarning();
    setVisible(shown);
    if (shown)
        raise();
}

} // namespace nuvra
