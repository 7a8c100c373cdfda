#pragma once

#include <QWidget>

namespace nuvra {

// The onboarding's last step: a few tips, each beside its key caps.
class DoneStep : public QWidget {
    Q_OBJECT

public:
    explicit DoneStep(QWidget* parent = nullptr);
};

} // namespace nuvra
