#pragma once

#include <QWidget>

#include <functional>

namespace nuvra {

class AppSettings;

// The first-run introduction. Its last step sets hasCompletedOnboarding and then calls onComplete,
// in which the owner closes it.
class OnboardingView : public QWidget {
    Q_OBJECT

public:
    OnboardingView(AppSettings& settings, std::function<void()> onComplete, QWidget* parent = nullptr);

private:
    AppSettings& m_settings;
    std::function<void()> m_onComplete;
};

} // namespace nuvra
