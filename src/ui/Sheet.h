#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>

namespace nuvra {

// A sheet: a dialog modal to the window it belongs to, opened with open(). One that must be
// answered (not dismissible) ignores Escape and has no close button in its title bar: both reach
// reject(), which then does nothing, so only its content closes it, with accept(). A dismissible
// one closes on Escape as any dialog does.
//
// A sheet may hold only the content of its window (holdOnly) rather than the whole window: the
// window's menu bar then stays the user's, with the pointer as with its keys, while the sheet is up.
class Sheet : public QDialog {
    Q_OBJECT

public:
    Sheet(QWidget* owner, bool dismissible);

    // A sheet around the content, titled as its owner's window and named after the content
    // ("<content>Sheet"), not yet opened.
    static Sheet* around(QWidget* content, QWidget* owner, bool dismissible);

    void reject() override;

    // While the sheet is up, keeps the user's input from `content` (a part of the owner's window,
    // usually its central widget) instead of from the whole window, and hands the keyboard back to
    // the sheet whenever that window is made active with no menu open. Call before it is opened; it
    // is then shown without window modality.
    void holdOnly(QWidget* content);
    QWidget* heldContent() const { return m_heldContent; }

    // Runs `run` once the window of `owner` is on screen: at once when it already is or is not shown
    // at all, otherwise on a turn of the event loop after its first exposure. Nothing runs if
    // `context` goes first. A window manager places a new window only when it maps it, so a dialog
    // opened over it before then is centred over where the window was not, often the screen's corner.
    static void whenOnScreen(QWidget* owner, QObject* context, std::function<void()> run);
    // Opens a dialog modal to its owner's window (with open()) once that window is on screen.
    static void openOverOwner(QDialog* dialog);

private:
    bool m_dismissible;
    QPointer<QWidget> m_heldContent;
};

} // namespace nuvra
