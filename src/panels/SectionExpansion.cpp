/*
 * Keeps the choice of open and closed categories outside the tree view and writes it back to the
 * view after a toggle, a model reset or the arrival of top-level rows.
 */
#include "panels/SectionExpansion.h"

#include "panels/SuggestionListModel.h"

#include <QTreeView>

namespace nuvra {

SectionExpansion::SectionExpansion(SuggestionListModel* model, QTreeView* view)
    : QObject(view)
    , m_model(model)
    , m_view(view) {
    const QList<SuggestionCategory> categories = allSuggestionCategories();
    m_expanded = QSet<SuggestionCategory>(categories.cbegin(), categories.cend());
    // Only top-level rows are sections; cards inserted below one change nothing about what stands
    // open.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int, int) {
        if (!parent.isValid())
            apply();
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, &SectionExpansion::apply);
    apply();
}

void SectionExpansion::toggle(SuggestionCategory category) {
    // remove() reports whether the category was in the set, so a section that was open is closed
    // by the test itself.
    if (!m_expanded.remove(category))
        m_expanded.insert(category);
    apply();
}

void SectionExpansion::apply() {
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex section = m_model->index(row, 0);
        const auto category = SuggestionCategory(section.data(SuggestionListModel::CategoryRole).toInt());
        m_view->setExpanded(section, m_expanded.contains(category));
    }
}

} // namespace nuvra
