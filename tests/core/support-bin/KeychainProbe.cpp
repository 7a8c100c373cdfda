// Runs one keychain call in a process of its own, so a test can give it an environment the test
// process cannot have itself (no session bus at all), or change the keyring's state (lock it)
// without leaving the test process holding stale keyring objects.
// Prints "ok:<secret>" or "error:<kind>:<text>".
#include "core/SecretServiceKeychain.h"

#include <libsecret/secret.h>

#include <QCoreApplication>
#include <QTextStream>

using namespace nuvra;

namespace {
// The failed case leaves the switch and shares the final return, which also gives the function a
// result on every path. With no default label, a compiler can warn when a new kind is not handled.
const char* kindName(KeychainError::Kind kind) {
    switch (kind) {
    case KeychainError::Kind::serviceUnavailable:
        return "serviceUnavailable";
    case KeychainError::Kind::locked:
        return "locked";
    case KeychainError::Kind::failed:
        break;
    }
    return "failed";
}

// Hands out the service through the parameter because callers need it along with the collection.
// Null means that the service could not be reached or that no default collection was found.
SecretCollection* defaultCollection(SecretService** service) {
    GError* error = nullptr;
    *service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
    if (!*service)
        return nullptr;
    return secret_collection_for_alias_sync(*service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                            nullptr, &error);
}

// Locks the default collection, as a screen lock or the user would.
int lockDefaultCollection() {
    SecretService* service = nullptr;
    SecretCollection* collection = defaultCollection(&service);
    // Exit code 3 means there was no collection to work on, and nothing is printed. It is distinct
    // from 1 for a failed operation and 2 for wrong usage.
    if (!collection)
        return 3;
    GList* objects = g_list_append(nullptr, collection);
    // The call returns how many objects it locked, so with one collection in the list only 1 is a
    // success.
    const gint locked = secret_service_lock_sync(service, objects, nullptr, nullptr, nullptr);
    // Frees the list's nodes only, not the collection they point to.
    g_list_free(objects);
    QTextStream(stdout) << (locked == 1 ? "ok:\n" : "error:failed:not locked\n");
    return locked == 1 ? 0 : 1;
}

// Counts the items of an account without unlocking anything, so it sees items a locked keyring holds.
int countItems(const QString& account) {
    SecretService* service = nullptr;
    SecretCollection* collection = defaultCollection(&service);
    if (!collection)
        return 3;
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    // Must outlive the search: the table has no copy or free functions and keeps a bare pointer
    // into these bytes.
    const QByteArray accountUtf8 = account.toUtf8();
    g_hash_table_insert(attributes, const_cast<char*>("service"),
                        const_cast<char*>(KeychainHelper::serviceName));
    g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(accountUtf8.constData()));
    // Asks for all matches instead of just the first. The unlock flag is left out, so locked items
    // are counted and stay locked.
    GList* items =
        secret_service_search_sync(service, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, nullptr);
    // An empty GList is a null pointer of length 0, so an account without items prints "ok:0".
    QTextStream(stdout) << "ok:" << g_list_length(items) << "\n";
    g_list_free_full(items, g_object_unref);
    g_hash_table_unref(attributes);
    return 0;
}

// Stores raw bytes under an account, as another program might.
int storeBytes(const QString& account, const QByteArray& bytes) {
    const QByteArray accountUtf8 = account.toUtf8();
    // The length is passed along with the pointer, so the bytes may include NULs.
    SecretValue* value = secret_value_new(bytes.constData(), bytes.size(), "application/octet-stream");
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("service"),
                        const_cast<char*>(KeychainHelper::serviceName));
    g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(accountUtf8.constData()));
    // The item carries the same service and account attributes that countItems searches by, so the
    // count command finds it.
    const gboolean stored = secret_password_storev_binary_sync(nullptr, attributes, SECRET_COLLECTION_DEFAULT,
                                                               "raw bytes", value, nullptr, nullptr);
    secret_value_unref(value);
    g_hash_table_unref(attributes);
    QTextStream(stdout) << (stored ? "ok:\n" : "error:failed:not stored\n");
    return stored ? 0 : 1;
}

// Gives exit code 1 and prints the failure in the probe's line format. An error that is not a
// KeychainError is marked untyped instead of being given a kind.
int report(const Error& error) {
    const auto* typed = error.as<KeychainError>();
    QTextStream(stdout) << "error:" << (typed ? kindName(typed->kind) : "untyped") << ":"
                        << error.description() << "\n";
    return 1;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Drops the program's name, so args[0] is the command and the sizes below include it: save
    // needs 3, for the command, the account and the secret.
    const QStringList args = app.arguments().mid(1);
    SecretServiceKeychain keychain;
    if (args.size() == 2 && args[0] == QLatin1String("load")) {
        const auto loaded = keychain.load(args[1]);
        if (!loaded)
            return report(loaded.error());
        QTextStream(stdout) << "ok:" << loaded.value() << "\n";
        return 0;
    }
    if (args.size() == 3 && args[0] == QLatin1String("save")) {
        // The method takes the secret first and the account second, the reverse of the command
        // line.
        const auto saved = keychain.save(args[2], args[1]);
        if (!saved)
            return report(saved.error());
        QTextStream(stdout) << "ok:\n";
        return 0;
    }
    if (args.size() == 1 && args[0] == QLatin1String("lock"))
        return lockDefaultCollection();
    if (args.size() == 2 && args[0] == QLatin1String("count"))
        return countItems(args[1]);
    // Hex allows bytes that an argument cannot carry, such as NUL: 00ff becomes the two bytes 0
    // and 255.
    if (args.size() == 3 && args[0] == QLatin1String("store-hex"))
        return storeBytes(args[1], QByteArray::fromHex(args[2].toLatin1()));
    // Reached when the command or its number of arguments fits nothing above. The text goes to
    // stderr, so stdout carries results only.
    QTextStream(stderr) << "usage: keychain_probe load ACCOUNT | save ACCOUNT SECRET | lock | count ACCOUNT "
                           "| store-hex ACCOUNT HEX\n";
    return 2;
}
