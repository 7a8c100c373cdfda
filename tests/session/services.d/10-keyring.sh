# A real Secret Service: gnome-keyring's login keyring, created and unlocked with a fixed password.
eval "$(printf '%s' nuvra-test-keyring | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL
cleanups+=("pkill -u \"$(id -u)\" -f 'gnome-keyring-daemon --unlock --components=secrets' >/dev/null 2>&1")
wait_for_bus_name org.freedesktop.secrets
