#include "settings/OnboardingView.h"

#include "core/AppSettings.h"
#include "ui/NuvraTheme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace nuvra {

OnboardingView::OnboardingView(AppSettings& settings, std::function<void()> onComplete, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_onComplete(std::move(onComplete)) {
    setObjectName(QStringLiteral("OnboardingView"));

    auto* title = new QLabel(QStringLiteral("Welcome to Nuvra Notes"), this);
    title->setObjectName(QStringLiteral("titleLabel"));
    title->setAlignment(Qt::AlignCenter);
    title->setFont(NuvraTheme::displayFont());

    auto* start = new QPushButton(QStringLiteral("Get Started"), this);
    start->setObjectName(QStringLiteral("getStartedButton"));
    start->setDefault(true);
    connect(start, &QPushButton::clicked, this, [this] {
        // The flag is set first so the owner, closing the view in onComplete, already reads it.
        m_settings.setHasCompletedOnboarding(true);
        // Called through a copy: the owner may delete this view, and with it the member, inside it.
        if (const auto callback = m_onComplete)
            callback();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(24);
    layout->addStretch();
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addWidget(start, 0, Qt::AlignHCenter);
    layout->addStretch();
}

} // namespace nuvra
