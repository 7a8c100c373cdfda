#include "ui/Sheet.h"

#include <QVBoxLayout>

namespace nuvra {

Sheet::Sheet(QWidget* owner, bool dismissible)
    : QDialog(owner)
    , m_dismissible(dismissible) {
    setWindowModality(Qt::WindowModal);
    if (!dismissible)
        setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                       ~Qt::WindowCloseButtonHint);
}

Sheet* Sheet::around(QWidget* content, QWidget* owner, bool dismissible) {
    auto* sheet = new Sheet(owner, dismissible);
    sheet->setObjectName(content->objectName().isEmpty() ? QStringLiteral("sheet")
                                                         : content->objectName() + QStringLiteral("Sheet"));
    if (owner)
        sheet->setWindowTitle(owner->window()->windowTitle());
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    return sheet;
}

void Sheet::reject() {
    if (m_dismissible)
        QDialog::reject();
}

} // namespace nuvra
