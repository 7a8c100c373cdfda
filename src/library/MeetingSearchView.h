#pragma once

#include "library/MeetingResult.h"
#include "library/MeetingSearchService.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;

namespace nuvra {

class AppSettings;
class MeetingResultModel;

// Full-text search over the meetings of the vault, shown as a sheet of the main window, on the
// application's one library service. It scans the meetings folder when first shown, lists the newest
// meetings, and searches on every change of the query, on Return and on the clear button, with no
// delay: each newer search of the sheet overtakes its older ones, and only the newest one's answer
// is shown. A scan another view asks for, or a meeting archived or deleted there, searches again. It
// only lists; "Done" calls onDismiss, which closes it.
class MeetingSearchView : public QWidget {
    Q_OBJECT

public:
    MeetingSearchView(AppSettings& settings, MeetingSearchService& library, std::function<void()> onDismiss,
                      QWidget* parent = nullptr);
    ~MeetingSearchView() override;

Q_SIGNALS:
    void resultsChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<> openIndex();
    QCoro::Task<> search();
    void setLoading(bool loading);
    void updateBody();
    // The colours drawn from the palette, anew when it changes between light and dark.
    void applyColors();

    AppSettings& m_settings;
    std::function<void()> m_onDismiss;
    MeetingSearchService& m_library;
    MeetingSearchService::SearchLane m_lane;
    MeetingResultModel* m_model = nullptr;
    bool m_isLoading = false;
    bool m_opened = false;
    // The query whose answer the list holds; none before the first answer.
    std::optional<QString> m_answeredQuery;

    QLineEdit* m_field = nullptr;
    QAbstractButton* m_clearButton = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_noResultsLabel = nullptr;
    QLabel* m_magnifier = nullptr;
    QListView* m_list = nullptr;
};

} // namespace nuvra
