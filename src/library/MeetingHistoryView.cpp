#include "library/MeetingHistoryView.h"

#include <QLabel>
#include <QVBoxLayout>

namespace nuvra {

MeetingHistoryView::MeetingHistoryView(SessionManager& sessionManager, AppSettings& settings, QWidget* parent)
    : QWidget(parent)
    , m_sessionManager(sessionManager)
    , m_settings(settings) {
    setObjectName(QStringLiteral("MeetingHistoryView"));

    auto* heading = new QLabel(QStringLiteral("Meeting History"), this);
    heading->setObjectName(QStringLiteral("headingLabel"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addStretch();
}

} // namespace nuvra
