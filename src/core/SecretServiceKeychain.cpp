#include "core/SecretServiceKeychain.h"

#include <libsecret/secret.h>

namespace nuvra {

namespace {

const SecretSchema* schema() {
    // DONT_MATCH_NAME: items are found by service and account alone, whoever stored them.
    static const SecretSchema nuvraSchema = {"com.nuvra.desktop.Password",
                                             SECRET_SCHEMA_DONT_MATCH_NAME,
                                             {
                                                 {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                                 {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                                 {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                             },
                                             0,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr};
    return &nuvraSchema;
}

// Takes ownership of the GError and names the failure.
KeychainError keychainError(GError* error) {
    KeychainError result;
    result.detail = QString::fromUtf8(error->message);
    if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR) {
        // No session bus, or no Secret Service on it (name not activatable, or it vanished).
        result.kind = KeychainError::Kind::serviceUnavailable;
    } else if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) {
        result.kind = KeychainError::Kind::locked;
    } else {
        result.kind = KeychainError::Kind::failed;
    }
    g_error_free(error);
    return result;
}

// A failed unlock prompt (no display to show it on, or the user cancelled) gives no GError from
// the password calls, only an empty result; the collection's state tells a locked keyring apart.
bool defaultCollectionIsLocked() {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
    if (!service) {
        g_clear_error(&error);
        return false;
    }
    bool locked = false;
    SecretCollection* collection = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                    SECRET_COLLECTION_NONE, nullptr, &error);
    if (collection) {
        locked = secret_collection_get_locked(collection);
        g_object_unref(collection);
    }
    g_clear_error(&error);
    g_object_unref(service);
    return locked;
}

KeychainError lockedError() {
    return KeychainError{KeychainError::Kind::locked, QStringLiteral("the default keyring is locked")};
}

} // namespace

Result<void> SecretServiceKeychain::save(const QString& secret, const QString& account) {
    if (secret.isEmpty())
        return remove(account);
    const QByteArray accountUtf8 = account.toUtf8();
    const QByteArray label = QStringLiteral("Nuvra: %1").arg(account).toUtf8();
    const QByteArray secretUtf8 = secret.toUtf8();
    GError* error = nullptr;
    // Storing under the same attributes replaces the existing item in place.
    const gboolean stored = secret_password_store_sync(
        schema(), SECRET_COLLECTION_DEFAULT, label.constData(), secretUtf8.constData(), nullptr, &error,
        "service", serviceName, "account", accountUtf8.constData(), nullptr);
    if (error)
        return keychainError(error);
    if (!stored)
        return defaultCollectionIsLocked()
                   ? lockedError()
                   : KeychainError{KeychainError::Kind::failed,
                                   QStringLiteral("the keyring did not store the item")};
    return {};
}

Result<QString> SecretServiceKeychain::load(const QString& account) {
    const QByteArray accountUtf8 = account.toUtf8();
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "service", serviceName,
                                                            "account", accountUtf8.constData(), nullptr);
    if (error)
        return keychainError(error);
    if (!value) {
        // No item, or an item in a locked keyring that could not be unlocked.
        if (defaultCollectionIsLocked())
            return lockedError();
        return QString();
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    QString text;
    // Bytes that are not UTF-8 are no key we wrote; they read as no secret.
    if (g_utf8_validate(bytes, gssize(length), nullptr))
        text = QString::fromUtf8(bytes, qsizetype(length));
    secret_value_unref(value);
    return text;
}

Result<void> SecretServiceKeychain::remove(const QString& account) {
    const QByteArray accountUtf8 = account.toUtf8();
    GError* error = nullptr;
    const gboolean cleared = secret_password_clear_sync(schema(), nullptr, &error, "service", serviceName,
                                                        "account", accountUtf8.constData(), nullptr);
    if (error)
        return keychainError(error);
    // Nothing cleared is fine when there was no item, not when the item sits in a locked keyring.
    if (!cleared && defaultCollectionIsLocked())
        return lockedError();
    return {};
}

} // namespace nuvra
