/*
 * Shows where the Google sign-in stands, without running it or keeping any of its results. The
 * state has two sources: the service says whether an account is connected, and the caller's SignIn
 * record says whether an attempt is running and how the last one failed. Both meet in showState,
 * which sets every changing widget anew on each call.
 */
#include "settings/CalendarStep.h"

#include "services/OAuthService.h"
#include "settings/OnboardingParts.h"
#include "settings/OnboardingView.h"
#include "settings/SettingsTabPage.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace nuvra {

// The record is kept by reference, not copied, so it must outlive the step. Changing it emits
// nothing: whoever changes it has to call showState afterwards, or the step goes on showing the
// old state.
CalendarStep::CalendarStep(OAuthService& oauth, const SignIn& signIn, QWidget* parent)
    : QWidget(parent)
    , m_oauth(oauth)
    , m_signIn(signIn) {
    using namespace OnboardingParts;
    QVBoxLayout* column = stepColumn(this);
    addHeader(column, QStringLiteral("calendar"), 48, NuvraTheme::accent(), OnboardingView::calendar);

    m_connectButton = new QPushButton(QStringLiteral("Connect Google Calendar"));
    m_connectButton->setObjectName(QStringLiteral("connectGoogleButton"));
    // In a dialog an auto-default button can be pressed by Enter, so this keeps Enter from
    // starting a sign-in.
    m_connectButton->setAutoDefault(false);
    StyleKit::setSymbol(m_connectButton, QStringLiteral("globe"), Qt::white);
    StyleKit::makeProminent(m_connectButton, NuvraTheme::accent());
    connect(m_connectButton, &QPushButton::clicked, this, &CalendarStep::connectRequested);
    column->addWidget(m_connectButton, 0, Qt::AlignHCenter);
    m_cancelSignInButton = new QPushButton(QStringLiteral("Cancel"));
    m_cancelSignInButton->setObjectName(QStringLiteral("cancelGoogleSignInButton"));
    m_cancelSignInButton->setAutoDefault(false);
    m_cancelSignInButton->setFlat(true);
    // The sign-in ends through its own task, which shows the state it leaves.
    connect(m_cancelSignInButton, &QPushButton::clicked, &m_oauth, &OAuthService::cancelSignIn);
    column->addWidget(m_cancelSignInButton, 0, Qt::AlignHCenter);

    m_connectedLabel = new QWidget;
    m_connectedLabel->setObjectName(QStringLiteral("googleConnectedLabel"));
    auto* connected = new QHBoxLayout(m_connectedLabel);
    connected->setContentsMargins(0, 0, 0, 0);
    connected->setSpacing(6);
    QLabel* check = symbolLabel(QStringLiteral("checkmark.circle.fill"), 16, NuvraTheme::green());
    connected->addWidget(check);
    QLabel* connectedText = SettingsTabPage::calloutLabel(QStringLiteral("Google Calendar Connected"));
    connectedText->setObjectName(QStringLiteral("googleConnectedText"));
    QFont medium = connectedText->font();
    medium.setWeight(QFont::Medium);
    connectedText->setFont(medium);
    StyleKit::setTextColor(connectedText, StyleKit::legible(NuvraTheme::green()));
    connected->addWidget(connectedText);
    column->addWidget(m_connectedLabel, 0, Qt::AlignHCenter);

    m_googleError = SettingsTabPage::errorCaption(QStringLiteral("googleError"));
    m_googleError->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_googleError);
    m_googleAddress = SettingsTabPage::addressField(QStringLiteral("googleSignInAddress"));
    column->addWidget(m_googleAddress);

    QLabel* later = SettingsTabPage::captionLabel(OnboardingView::calendarLaterCaption());
    later->setObjectName(QStringLiteral("calendarLaterCaption"));
    later->setAlignment(Qt::AlignHCenter);
    later->setContentsMargins(0, 4, 0, 0);
    column->addWidget(later);
    closeColumn(column);

    // The signal covers changes of the connection; the call below it gives the widgets their first
    // state.
    connect(&m_oauth, &OAuthService::signedInChanged, this, &CalendarStep::showState);
    showState();
}

// Safe to repeat, since it depends on nothing from an earlier call.
void CalendarStep::showState() {
    // The service knows whether a refresh token is stored; the keyring is not read on each showing.
    const bool connected = m_oauth.isSignedIn();
    m_connectButton->setVisible(!connected);
    m_connectButton->setEnabled(!m_signIn.connecting);
    // While an attempt runs, the connect button stays visible but disabled, with Cancel below it.
    // If the service reports the connection before the record's connecting flag is cleared, both
    // buttons already give way to the connected label.
    m_cancelSignInButton->setVisible(m_signIn.connecting && !connected);
    m_connectedLabel->setVisible(connected);
    m_googleError->setText(m_signIn.error.value_or(QString()));
    m_googleError->setVisible(m_signIn.error.has_value());
    m_googleAddress->setText(m_signIn.address);
    m_googleAddress->setCursorPosition(0);
    // An address alone is not enough: it appears only beside an error, so one left in the record
    // stays hidden once the error is cleared.
    m_googleAddress->setVisible(m_signIn.error.has_value() && !m_signIn.address.isEmpty());
}

} // namespace nuvra
