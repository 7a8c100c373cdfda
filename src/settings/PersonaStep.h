#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace nuvra {

class AppSettings;

// The onboarding's persona: the user's role, growing from three lines to five, and the focus
// keywords, each stored as typed.
class PersonaStep : public QWidget {
    Q_OBJECT

public:
    explicit PersonaStep(AppSettings& settings, QWidget* parent = nullptr);

private:
    AppSettings& m_settings;
    QPlainTextEdit* m_personaField;
    bool m_fillingPersona = false;
};

} // namespace nuvra
