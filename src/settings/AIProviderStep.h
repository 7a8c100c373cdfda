#pragma once

#include <QWidget>

class QComboBox;
class QLineEdit;

namespace nuvra {

class APIKeyField;
class AppSettings;
class ProviderHintRow;

// The onboarding's AI provider: the picker, the provider's setup hint, and its key field or, for
// Ollama, its server's address. Each showing reads the key anew; a key typed is stored under the
// provider chosen.
class AIProviderStep : public QWidget {
    Q_OBJECT

public:
    explicit AIProviderStep(AppSettings& settings, QWidget* parent = nullptr);

    // The stored provider changed while the step is shown: shows it, reads its key and takes its
    // default model.
    void providerChanged();

private:
    void showProvider();

    AppSettings& m_settings;
    QComboBox* m_providerPicker;
    ProviderHintRow* m_hintRow;
    APIKeyField* m_keyField;
    QWidget* m_baseURLRow;
    QLineEdit* m_baseURLField;
};

} // namespace nuvra
