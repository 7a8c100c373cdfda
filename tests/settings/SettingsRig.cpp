/*
 * Builds what the settings window needs over a test's own preferences, and drives its widgets with
 * simulated mouse and key input. A test makes a rig, hands dependencies() to a view and calls
 * visitEveryTab() before it judges files or pixels, because devices and models arrive in the
 * background. The two sign-in builders differ in the function that plays the browser. The picture
 * helpers work with the application-wide palette and with grabs, whose pixels are looked up by
 * widget position.
 */
#include "SettingsRig.h"
#include "NamedChild.h"

#include "LoopbackHttpServer.h"
#include "Waiting.h"

#include "settings/AudioSettingsTab.h"
#include "settings/SettingsView.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTest>
#include <QUrlQuery>
#include <QWidget>

#include <algorithm>

namespace nuvra::test {

// Members are built in the order the header declares them, so scope and keychain exist before
// settings and oauth use them. The parameter has another name because it is moved from: in the
// later initialisers keychain means the member.
SettingsRig::SettingsRig(std::shared_ptr<KeychainHelper> keychainToUse, std::shared_ptr<AudioSystem> audio)
    : keychain(std::move(keychainToUse))
    , settings(std::make_unique<AppSettings>(scope.defaults(), keychain))
    , oauth(std::make_unique<OAuthService>(keychain))
    , audioSystem(std::move(audio)) {}

// Uses the store that settings holds at the time of the call, so a test that replaces it must do
// so before asking.
SettingsDependencies SettingsRig::dependencies() {
    return SettingsDependencies{*settings, notifications, *oauth, calendar, hotkeys, audioSystem};
}

std::unique_ptr<AppSettings> SettingsRig::reopenedSettings() const {
    return std::make_unique<AppSettings>(UserDefaults(scope.settingsFile()), keychain);
}

bool visitEveryTab(SettingsView& view) {
    QTabWidget* tabs = namedChild<QTabWidget>(view, "settingsTabs");
    auto* audio = tabs->findChild<AudioSettingsTab*>();
    // Listens before the first tab is shown, since the devices may be listed while the loop still
    // runs.
    QSignalSpy loaded(audio, &AudioSettingsTab::devicesLoaded);
    for (int index = 0; index < tabs->count(); ++index) {
        tabs->setCurrentIndex(index);
        QCoreApplication::processEvents();
    }
    // A signal already caught ends the wait at once; waiting regardless would need a second one.
    // Otherwise it may take up to ten seconds.
    if (loaded.isEmpty() && !loaded.wait(10000))
        return false;
    // The keys, the calendars and the models the tabs read have come in.
    return test::backgroundWorkDone();
}

std::unique_ptr<OAuthService> loopbackSignIn(std::shared_ptr<KeychainHelper> keychain,
                                             const LoopbackHttpServer& tokens,
                                             QNetworkAccessManager& browser) {
    // The browser is captured by reference, so it must outlive the returned service.
    auto opener = [&browser](const QUrl& consent) {
        // Google hands back the state the consent page was opened with.
        const QUrlQuery query(consent);
        const QUrl redirect(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        QUrlQuery back;
        back.addQueryItem(QStringLiteral("state"), query.queryItemValue(QStringLiteral("state")));
        back.addQueryItem(QStringLiteral("code"), QStringLiteral("4/0AbCd"));
        QNetworkReply* reply =
            browser.get(QNetworkRequest(QUrl(redirect.toString() + QStringLiteral("/?") + back.toString())));
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        // Reports the page as opened at once; the redirect request is still under way and finishes
        // in the event loop.
        return QtFuture::makeReadyFuture(true);
    };
    return std::make_unique<OAuthService>(
        std::move(keychain), OAuthService::Endpoints{tokens.baseUrl(), tokens.baseUrl()}, opener,
        OAuthService::Client{QStringLiteral("client.apps.googleusercontent.com"), QStringLiteral("secret"),
                             QStringLiteral("https://www.googleapis.com/auth/calendar.readonly")});
}

std::unique_ptr<OAuthService> unansweredSignIn(std::shared_ptr<KeychainHelper> keychain,
                                               bool desktopOpensPages) {
    // Nothing listens there: the sign-in never gets as far as a token request.
    const QUrl nowhere(QStringLiteral("http://127.0.0.1:9"));
    // The opener ignores the address and only answers whether the page opened, so no redirect
    // follows in either case.
    return std::make_unique<OAuthService>(
        std::move(keychain), OAuthService::Endpoints{nowhere, nowhere},
        [desktopOpensPages](const QUrl&) { return QtFuture::makeReadyFuture(desktopOpensPages); },
        OAuthService::Client{QStringLiteral("client.apps.googleusercontent.com"), QStringLiteral("secret"),
                             QStringLiteral("https://www.googleapis.com/auth/calendar.readonly")});
}

void press(QWidget* widget) {
    QTest::mouseMove(widget);
    QTest::mouseClick(widget, Qt::LeftButton);
}

bool selectsWhole(QLineEdit* field) {
    // A person's click raises the window too; the session's display has no window manager to do it.
    QWidget* window = field->window();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return false;
    press(field);
    if (!QTest::qWaitFor([field] { return field->hasFocus(); }))
        return false;
    // Goes to whichever widget has the focus, as a real keyboard would, not straight to the field.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    // An empty field counts as a failure, because its empty selection would otherwise equal its
    // empty text.
    return !field->text().isEmpty() && field->selectedText() == field->text();
}

bool pick(QComboBox* box, int index) {
    box->showPopup();
    QAbstractItemView* list = box->view();
    if (!QTest::qWaitFor([list] { return list->isVisible(); }))
        return false;
    const QRect row = list->visualRect(box->model()->index(index, 0));
    // visualRect() answers in viewport coordinates, so the click goes to the viewport and not to
    // the list.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    return QTest::qWaitFor([list] { return !list->isVisible(); });
}

void screenshot(QWidget* widget, const QString& name) {
    const QString folder = QStringLiteral(NUVRA_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? NuvraTheme::darkPalette() : NuvraTheme::lightPalette());
        (void)test::appearanceApplied();
        widget->grab().save(folder + QStringLiteral("/settings-%1-%2.png")
                                         .arg(name, dark ? QStringLiteral("dark") : QStringLiteral("light")),
                            "PNG");
    }
    QApplication::setPalette(NuvraTheme::lightPalette());
}

QString unreadableIndicator(const QWidget& widget, const QImage& image) {
    for (QAbstractButton* button : widget.findChildren<QAbstractButton*>()) {
        const bool radio = qobject_cast<QRadioButton*>(button);
        if (!button->isVisible() || !(radio || qobject_cast<QCheckBox*>(button)))
            continue;
        QStyleOptionButton option;
        option.initFrom(button);
        const QRect indicator = button->style()->subElementRect(
            radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, button);
        // Moves the indicator into window coordinates, which the image uses, and adds two pixels
        // on each side to take in the surroundings: an 18 by 18 indicator gives 22 by 22, or 484
        // pixels.
        const QRect area = indicator.translated(button->mapTo(button->window(), QPoint()))
                               .adjusted(-2, -2, 2, 2)
                               .intersected(image.rect());
        QHash<QRgb, int> counts;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                ++counts[image.pixel(x, y)];
        QRgb ground = 0;
        int most = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.value() > most) {
                most = it.value();
                ground = it.key();
            }
        }
        // A colour has contrast 1 with itself, so an indicator that cannot be told from its ground
        // stays at 1 and is reported.
        qreal strongest = 1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            strongest = std::max(strongest, StyleKit::contrast(QColor(it.key()), QColor(ground)));
        if (strongest < 3)
            return QStringLiteral("%1 (%2): %3")
                .arg(button->text(),
                     button->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked"))
                .arg(strongest);
    }
    return {};
}

} // namespace nuvra::test
