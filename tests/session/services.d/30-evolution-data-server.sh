# Evolution Data Server, the desktop's calendar store: its source registry and calendar factory,
# which the bus starts on demand from their .service files, keeping their data under the
# session's temporary HOME. The registry is started here and waited for, so the first calendar
# test does not pay for its start-up (and a missing installation shows at once). They end with
# the session bus; the cleanup stops them earlier should they outlive it.
eds_bus_pid() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.GetConnectionUnixProcessID "string:$1" 2>/dev/null |
        awk '/uint32/ { print $2 }'
}
eds_stop() {
    local name pid
    for name in org.gnome.evolution.dataserver.Calendar8 org.gnome.evolution.dataserver.AddressBook10 \
        org.gnome.evolution.dataserver.Sources5; do
        pid=$(eds_bus_pid "$name")
        [[ -n "$pid" ]] && kill "$pid" 2>/dev/null
    done
    return 0
}
dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.StartServiceByName string:org.gnome.evolution.dataserver.Sources5 uint32:0 >/dev/null
wait_for_bus_name org.gnome.evolution.dataserver.Sources5
cleanups+=(eds_stop)
