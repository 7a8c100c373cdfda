#pragma once

#include <QWidget>

namespace nuvra {

// The onboarding's first step: the application's icon, its name and what it does, in four lines.
class WelcomeStep : public QWidget {
    Q_OBJECT

public:
    explicit WelcomeStep(QWidget* parent = nullptr);
};

} // namespace nuvra
