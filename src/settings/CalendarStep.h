#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace nuvra {

class OAuthService;

// The onboarding's calendar: "Connect Google Calendar" while no account is connected, "Google
// Calendar Connected" once one is, and a sign-in's failure in red with the consent page's address to
// copy when the desktop could not open it. The sign-in itself belongs to the wizard, which outlives
// this step; the step shows its state and asks for it.
class CalendarStep : public QWidget {
    Q_OBJECT

public:
    // A Google sign-in as the wizard keeps it across the step's showings.
    struct SignIn {
        bool connecting = false;
        std::optional<QString> error;
        // The consent page's address when the desktop could not open it, else empty.
        QString address;
    };

    CalendarStep(OAuthService& oauth, const SignIn& signIn, QWidget* parent = nullptr);

    void showState();

Q_SIGNALS:
    void connectRequested();

private:
    OAuthService& m_oauth;
    const SignIn& m_signIn;
    QPushButton* m_connectButton;
    QPushButton* m_cancelSignInButton;
    QWidget* m_connectedLabel;
    QLabel* m_googleError;
    QLineEdit* m_googleAddress;
};

} // namespace nuvra
