#pragma once

#include "engine/AudioCapture.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QButtonGroup;
class QColor;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class QVariantAnimation;

namespace nuvra {

class APIKeyField;
class AppSettings;
class AudioSystem;
class ElidedPathLabel;
class InputDeviceLoader;
class OAuthService;
class OllamaModelRefresh;
class ProviderHintRow;
class StepProgressBar;

// The first-run wizard: seven steps in a fixed order (welcome, notes folder, microphone, calendar,
// AI provider, persona, done) under a progress bar, with Back and Next below. Each choice is written
// to the settings store the moment the user makes it; filling a control writes nothing. Nothing is
// validated, and "Get Started" on the last step records that onboarding is done, then calls
// onComplete, in which the owner closes the sheet.
//
// Each step change builds the step anew and slides it in, from the trailing edge after Next and from
// the leading edge after Back; a Next or Back during a slide finishes it first and moves one step.
//
// The sheet may be dismissed, which deletes the wizard: the device list then goes nowhere, and a
// Google sign-in still stores its tokens and turns the calendar on, but touches no view. The Ollama
// model refresh started on leaving the AI step runs on as well.
class OnboardingView : public QWidget {
    Q_OBJECT

public:
    enum Step { welcome, notesFolder, microphone, calendar, aiProvider, persona, done };
    static constexpr int totalSteps = 7;
    static constexpr int contentWidth = 520;
    static constexpr int contentHeight = 420;
    static constexpr int slideMs = 300;

    OnboardingView(AppSettings& settings, OAuthService& oauth, std::shared_ptr<AudioSystem> audioSystem,
                   std::function<void()> onComplete, QWidget* parent = nullptr);
    ~OnboardingView() override;

    int currentStep() const { return m_currentStep; }
    // The direction of the last step change: true after Next.
    bool slideForward() const { return m_slideForward; }
    bool isSliding() const;
    const QList<AudioCapture::InputDevice>& availableMics() const { return m_availableMics; }
    bool isConnectingGoogle() const { return m_isConnectingGoogle; }
    const std::optional<QString>& googleConnectError() const { return m_googleConnectError; }

    // The navigation bar's actions; each does nothing on a step where its button is not offered.
    void next();
    void back();
    void getStarted();

    // The frame, for tests.
    StepProgressBar* progressBar() const { return m_progressBar; }
    QPushButton* backButton() const { return m_backButton; }
    QPushButton* nextButton() const { return m_nextButton; }
    // The view of the step shown (the one sliding in during a slide).
    QWidget* stepView() const { return m_stepView; }
    QVariantAnimation* slide() const { return m_slide; }

    // The texts of the steps.
    static QString title(int step);
    static QString text(int step);
    static QString calendarLaterCaption();

Q_SIGNALS:
    void stepChanged(int step);
    // The device list arrived (for tests and whoever waits on it).
    void devicesLoaded();
    void googleSignInFinished(bool signedIn);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void moveTo(int step, bool forward);
    void finishSlide();
    void placeSteps(qreal progress);
    void showNavigation();
    void leftStep(int step);

    QWidget* buildStep(int step);
    void addHeader(QVBoxLayout* column, const QString& symbol, int size, const QColor& color, int step);
    void buildWelcome(QWidget* step, QVBoxLayout* column);
    void buildNotesFolder(QVBoxLayout* column);
    void buildMicrophone(QVBoxLayout* column);
    void buildCalendar(QVBoxLayout* column);
    void buildAIProvider(QVBoxLayout* column);
    void buildPersona(QVBoxLayout* column);
    void buildDone(QVBoxLayout* column);

    void showFolder();
    void fillMicChoices();
    void showSelectedMic();
    void showCalendarState();
    void showProvider();
    void providerChanged();
    void connectGoogle();
    static QCoro::Task<> signIn(QPointer<OnboardingView> view, QPointer<OAuthService> oauth,
                                QPointer<AppSettings> settings);

    AppSettings& m_settings;
    OAuthService& m_oauth;
    std::function<void()> m_onComplete;

    int m_currentStep = welcome;
    bool m_slideForward = true;
    QList<AudioCapture::InputDevice> m_availableMics;
    bool m_devicesRequested = false;
    bool m_isConnectingGoogle = false;
    std::optional<QString> m_googleConnectError;
    // The consent page's address when the desktop could not open it, else empty.
    QString m_googleSignInAddress;

    InputDeviceLoader* m_deviceLoader;
    std::unique_ptr<OllamaModelRefresh> m_ollamaRefresh;

    StepProgressBar* m_progressBar;
    QWidget* m_stepArea;
    QPointer<QWidget> m_stepView;
    QPointer<QWidget> m_leavingView;
    QVariantAnimation* m_slide;
    QPushButton* m_backButton;
    QPushButton* m_nextButton;

    // The controls of the step shown; null while their step is not.
    QPointer<ElidedPathLabel> m_folderLabel;
    QPointer<QWidget> m_micChoices;
    QPointer<QButtonGroup> m_micGroup;
    QPointer<QPushButton> m_connectButton;
    QPointer<QWidget> m_connectedLabel;
    QPointer<QLabel> m_googleError;
    QPointer<QPushButton> m_cancelSignInButton;
    QPointer<QLineEdit> m_googleAddress;
    QPointer<QComboBox> m_providerPicker;
    QPointer<ProviderHintRow> m_hintRow;
    QPointer<APIKeyField> m_keyField;
    QPointer<QWidget> m_baseURLRow;
    QPointer<QLineEdit> m_baseURLField;
    QPointer<QPlainTextEdit> m_personaField;
    bool m_fillingPersona = false;
};

} // namespace nuvra
