#include "library/MeetingSearchView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace nuvra {

MeetingSearchView::MeetingSearchView(AppSettings& settings, std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_onDismiss(std::move(onDismiss)) {
    setObjectName(QStringLiteral("MeetingSearchView"));

    auto* heading = new QLabel(QStringLiteral("Search Meetings"), this);
    heading->setObjectName(QStringLiteral("headingLabel"));

    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setObjectName(QStringLiteral("doneButton"));
    connect(done, &QPushButton::clicked, this, [this] {
        // Called through a copy: the owner may delete this view, and with it the member, inside it.
        if (const auto callback = m_onDismiss)
            callback();
    });

    auto* header = new QHBoxLayout;
    header->addWidget(heading);
    header->addStretch();
    header->addWidget(done);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addStretch();
}

} // namespace nuvra
