#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

namespace nuvra {

class AppSettings;

// One export's credentials in the Integrations tab (Notion, Linear): its API token, masked and kept
// in the keychain, with the keychain's refusal in red below it; the place the exports go to (a page,
// a team); and where the token is made. Each edit is stored at once, an emptied token removing its
// keychain item. The fields follow the store until the user edits them.
class ExportSection : public QWidget {
    Q_OBJECT

public:
    struct Export {
        // The keychain account of the token, whose failures the section shows.
        const char* account;
        // The store's property of the token ("notionAPIToken").
        const char* tokenProperty;
        // What the token's field and its error line are called ("notionToken": "notionTokenField",
        // "notionTokenError").
        QString tokenName;
        // The place the exports go to: its title, the store's property and the field's name.
        QString targetTitle;
        const char* targetProperty;
        QString targetFieldName;
        // Where the token is made.
        QString caption;
    };

    ExportSection(AppSettings& settings, const Export& exported, QWidget* parent = nullptr);

private Q_SLOTS:
    // Shows the stored values in the fields the user has not edited.
    void showStored();

private:
    QString stored(const char* property) const;
    void store(const char* property, const QString& value);

    AppSettings& m_settings;
    const Export m_export;
    QLineEdit* m_token;
    QLabel* m_tokenError;
    QLineEdit* m_target;
    // The user has edited these since the tab was made; the store's changes no longer replace them.
    bool m_tokenEdited = false;
    bool m_targetEdited = false;
};

} // namespace nuvra
