#pragma once

#include "engine/AudioCapture.h"
#include "settings/CalendarStep.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QPushButton;
class QVariantAnimation;

namespace nuvra {

class AppSettings;
class AudioSystem;
class InputDeviceLoader;
class OAuthService;
class OllamaModelRefresh;
class StepProgressBar;

// The first-run wizard: seven steps in a fixed order (welcome, notes folder, microphone, calendar,
// AI provider, persona, done) under a progress bar, with Back and Next below. Each step is a view of
// its own (WelcomeStep ... DoneStep); the wizard keeps the flow and what outlives a step's showing,
// the device list and the Google sign-in. Each choice is written to the settings store the moment
// the user makes it; filling a control writes nothing. Nothing is validated, and "Get Started" on
// the last step records that onboarding is done, then calls onComplete, in which the owner closes
// the sheet.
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

    // The navigation bar's actions; each does nothing on a step where its button is not offered.
    void next();
    void back();
    void getStarted();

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
    bool isSliding() const;
    void moveTo(int step, bool forward);
    void finishSlide();
    void placeSteps(qreal progress);
    void showNavigation();
    void leftStep(int step);
    QWidget* buildStep(int step);

    void showCalendarState();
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
    CalendarStep::SignIn m_signIn;

    InputDeviceLoader* m_deviceLoader;
    std::unique_ptr<OllamaModelRefresh> m_ollamaRefresh;

    StepProgressBar* m_progressBar;
    QWidget* m_stepArea;
    // The view of the step shown (the one sliding in during a slide).
    QPointer<QWidget> m_stepView;
    QPointer<QWidget> m_leavingView;
    QVariantAnimation* m_slide;
    QPushButton* m_backButton;
    QPushButton* m_nextButton;
};

} // namespace nuvra
