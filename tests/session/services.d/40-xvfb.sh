# An X server of the session's own (Xvfb), for the tests of windows and of the global hot key, which
# grabs its key on the X11 root window and is pressed with xdotool. It picks a free display number
# itself (-displayfd), so parallel sessions never meet. Tests that only draw widgets keep using
# QT_QPA_PLATFORM=offscreen; tests that need the real window system set QT_QPA_PLATFORM=xcb.
xvfb_fifo="$NUVRA_SESSION_ROOT/xvfb-display"
mkfifo "$xvfb_fifo"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$xvfb_fifo" 2>"$NUVRA_SESSION_ROOT/xvfb.log" &
xvfb_pid=$!
cleanups+=("kill $xvfb_pid 2>/dev/null; wait $xvfb_pid 2>/dev/null")
if ! read -r -t 30 xvfb_display <"$xvfb_fifo"; then
    echo "test session: Xvfb did not start:" >&2
    cat "$NUVRA_SESSION_ROOT/xvfb.log" >&2 || true
    exit 1
fi
export DISPLAY=":$xvfb_display"
unset WAYLAND_DISPLAY
