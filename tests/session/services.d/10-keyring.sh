# A real Secret Service: gnome-keyring's login keyring, created and unlocked with a fixed password.
# The daemon ends with the session bus. Tests that lock the keyring unlock it again by replacing the
# daemon with the same password (NUVRA_TEST_KEYRING_PASSWORD).
export NUVRA_TEST_KEYRING_PASSWORD=nuvra-test-keyring
eval "$(printf '%s' "$NUVRA_TEST_KEYRING_PASSWORD" | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL
wait_for_bus_name org.freedesktop.secrets
