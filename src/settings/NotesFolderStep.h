#pragma once

#include <QWidget>

namespace nuvra {

class AppSettings;
class ElidedPathLabel;

// The onboarding's notes folder: the folder the meetings go to, shown as it stands in the store, and
// the chooser that changes it.
class NotesFolderStep : public QWidget {
    Q_OBJECT

public:
    explicit NotesFolderStep(AppSettings& settings, QWidget* parent = nullptr);

private:
    void showFolder();

    AppSettings& m_settings;
    ElidedPathLabel* m_folderLabel;
};

} // namespace nuvra
