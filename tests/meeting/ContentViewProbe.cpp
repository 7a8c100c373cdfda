#include "ContentViewProbe.h"

#include "meeting/ContentView.h"
#include "ui/Sheet.h"

#include <QLayout>
#include <QMessageBox>

namespace nuvra::test {

QWidget* phaseScreen(const ContentView& view) {
    QLayoutItem* top = view.layout() ? view.layout()->itemAt(0) : nullptr;
    return top ? top->widget() : nullptr;
}

QDialog* presentedSheet(const ContentView& view) {
    // A closed sheet lingers hidden until it is deleted on a later turn of the event loop.
    for (Sheet* sheet : view.window()->findChildren<Sheet*>()) {
        if (sheet->isVisible())
            return sheet;
    }
    return nullptr;
}

QMessageBox* recoveryAlert(const ContentView& view) {
    for (QMessageBox* alert : view.window()->findChildren<QMessageBox*>(QStringLiteral("recoveryAlert"))) {
        if (alert->isVisible())
            return alert;
    }
    return nullptr;
}

QMessageBox* undecodableCopyNotice(const ContentView& view) {
    return view.findChild<QMessageBox*>(QStringLiteral("undecodableCopyNotice"));
}

} // namespace nuvra::test
