#pragma once

#include "core/AIModel.h"
#include "core/AIProviderType.h"
#include "settings/APIKeyField.h"
#include "settings/OllamaModelRefresh.h"
#include "settings/ProviderHintRow.h"
#include "settings/SettingsDependencies.h"
#include "settings/SettingsTabPage.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>
#include <QPointer>

#include <memory>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSlider;

namespace nuvra {

// The AI provider, its key and model, the suggestion loop, the persona and live chat.
//
// Every control fills from the settings store and follows its change signals until the user edits
// it; only the user's edits write. The key field in particular is filled (when the tab is shown
// and whenever the provider changes) from a key read off the main thread, and stores only what the
// user types, under the provider chosen at that moment: a keyring that is locked while the field
// fills can never have a key erased or rewritten by it.
//
// The Ollama model refresh outlives the tab: a refresh still chooses a model when its list arrives
// after the window has closed, as long as Ollama is still the provider, and only the most recently
// started refresh applies anything at all.
class AISettingsTab : public SettingsTabPage {
    Q_OBJECT

public:
    explicit AISettingsTab(const SettingsDependencies& dependencies, QWidget* parent = nullptr);
    ~AISettingsTab() override;

    // Asks the Ollama server at the stored base URL for its models.
    void refreshOllamaModels();

    // The notice texts.
    static QString onDeviceNotice();
    static QString providerNotice(const QString& label);
    // The link text of a key page: its host, or "Get key" for an address without one.
    static QString keyPageLinkText(const QUrl& page);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildProviderSection();
    void buildKeySection();
    void buildOllamaSection();
    void buildModelSection();
    void buildSuggestionsSection();
    void buildPersonaSection();
    void buildLiveChatSection();
    void connectStore();

    // What follows the store.
    void showProvider();
    void showModels();
    void showInterval();
    void showVerbosity();
    void showAutoArchive();
    void showPersonaPreview();
    void fitPersonaField();

    // The user's own edits.
    void userPickedProvider(int index);
    void userMovedInterval(int value);
    void userToggledLiveChat(bool on);

    // Fills the key field with the chosen provider's key, read off the main thread.
    void fillKeyField();
    static QCoro::Task<> showRefreshWhenDone(QPointer<AISettingsTab> tab,
                                             QCoro::Task<std::optional<QList<AIModel>>> refreshing);
    void showRefreshResult(const QList<AIModel>& models);
    void setTestingConnection(bool testing);

    void openLiveChatDisclosure();
    void closeLiveChatSheet();

    AppSettings& m_settings;

    QComboBox* m_providerPicker = nullptr;
    ProviderHintRow* m_hintRow = nullptr;
    QFrame* m_notice = nullptr;
    QLabel* m_noticeSymbol = nullptr;
    QLabel* m_noticeText = nullptr;
    QGroupBox* m_apiKeySection = nullptr;
    APIKeyField* m_keyField = nullptr;
    QLabel* m_keyError = nullptr;
    QGroupBox* m_ollamaSection = nullptr;
    QLineEdit* m_baseURLField = nullptr;
    QPushButton* m_refreshButton = nullptr;
    QProgressBar* m_refreshSpinner = nullptr;
    QLabel* m_refreshResult = nullptr;
    QLabel* m_modelTitle = nullptr;
    QComboBox* m_modelPicker = nullptr;
    QLabel* m_noModelsLabel = nullptr;
    QLabel* m_intervalLabel = nullptr;
    QSlider* m_intervalSlider = nullptr;
    QButtonGroup* m_verbosity = nullptr;
    QLabel* m_autoArchiveLabel = nullptr;
    QSlider* m_autoArchiveSlider = nullptr;
    QPlainTextEdit* m_personaField = nullptr;
    QLineEdit* m_focusKeywordsField = nullptr;
    QLabel* m_personaPreview = nullptr;
    QCheckBox* m_liveChatSwitch = nullptr;
    QPointer<QDialog> m_liveChatSheet;

    QList<AIModel> m_ollamaModels;
    OllamaModelRefresh m_ollamaRefresh{m_settings};
    // The user has edited these since the tab was made; the store's changes no longer replace them.
    bool m_baseURLEdited = false;
    bool m_personaEdited = false;
    bool m_focusKeywordsEdited = false;
    // Set while the tab itself puts text into the persona field, which has no edit-only signal.
    bool m_fillingPersona = false;
};

} // namespace nuvra
