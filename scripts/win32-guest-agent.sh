#!/bin/bash
# The agent inside the guest that scripts/win32-run boots (started by the guest's init from the
# control share, /ctl). Keeps one X display and one Wine server for the guest's life and runs the
# requests the host leaves in /ctl/req, one at a time, until /ctl/stop appears.
#
# A request is a folder /ctl/req/N with:
#   argv  the program and its arguments, NUL-separated
#   env   NAME=VALUE pairs to set, NUL-separated
#   opts  shell assignments: cwd, timeout_s, drive, shot, shot_delay, locale
# The host's current folder (cwd) is copied to the guest's own disk and the program runs there,
# where file times keep their 100-ns precision (the shared folder keeps whole seconds only).
# The answer, in the same folder: out, err (the program's output), changed.tar (what it
# created or changed, times to the nanosecond), deleted (NUL-separated paths), status last.
set -u
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
export HOME=/run/home WINEPREFIX=/opt/prefix WINEARCH=win32 WINEDEBUG=-all TMPDIR=/run/tmp LANG=C.UTF-8
export WINE64=/usr/bin/wine WINELOADER=/usr/lib/wine/wine
mkdir -p "$HOME" "$TMPDIR" /var/tmp/kivsfx

log() { echo "agent: $*"; }

# The host's folders appear under /host; those a request names are bound at their own path,
# so that paths in arguments, the driver and the environment mean the same files as on the
# host. System folders of the guest are bound one or two levels deeper, never whole.
bound=" "
bind_path() {  # bind_path HOST-PATH
    local p=$1 top rest target
    case $p in /*) ;; *) return ;; esac
    top=${p#/}; top=${top%%/*}
    [ -n "$top" ] || return
    case $top in
        bin|boot|dev|etc|lib|lib32|lib64|libx32|proc|run|sbin|sys|usr|host|ctl|lost+found)
            return ;;
        tmp|var|opt|mnt|media|srv)
            rest=${p#/"$top"/}; rest=${rest%%/*}
            [ -n "$rest" ] && [ "$rest" != "$p" ] || return
            [ "$top/$rest" = var/tmp ] && { rest2=${p#/var/tmp/}; rest2=${rest2%%/*}
                [ -n "$rest2" ] && [ "$rest2" != "$p" ] || return; rest="tmp/$rest2"; }
            target="/$top/$rest" ;;
        *) target="/$top" ;;
    esac
    case $bound in *" $target "*) return ;; esac
    [ -d "/host$target" ] || return
    mkdir -p "$target" && mount --bind "/host$target" "$target" && bound="$bound$target "
}
bind_words() {  # every absolute path in the text
    local w
    for w in $(printf '%s\n' "$1" | grep -o '/[^[:space:]"'"'"'<>|;&()$`]*'); do bind_path "$w"; done
}

Xvfb :0 -screen 0 1024x768x24 -nolisten tcp -noreset >/run/xvfb.log 2>&1 &
export DISPLAY=:0
for _ in $(seq 100); do [ -e /tmp/.X11-unix/X0 ] && break; sleep 0.1; done
wineserver -p
# a first program brings up the services, so that the first request starts as fast as the rest
timeout 300 wine cmd /c exit >/dev/null 2>&1
log ready
: >/ctl/ready

run_request() {
    local req=$1 cwd="" timeout_s=600 drive="" shot="" shot_delay=3 locale="" argv=() envs=()
    local local_dir status prog_pid watch_pid="" drive_pid="" shot_pid="" kv
    # shellcheck disable=SC1091
    . "$req/opts"
    while IFS= read -r -d '' kv; do argv+=("$kv"); done <"$req/argv"
    while IFS= read -r -d '' kv; do envs+=("$kv"); done <"$req/env"
    bind_path "$cwd"
    for kv in "${argv[@]}" "${envs[@]}" "$shot"; do bind_words "${kv#*=}"; done
    bind_words "$drive"

    local t0 t1 t2
    t0=$(date +%s.%N)
    local_dir=/var/tmp/kivsfx/run-${req##*/}
    rm -rf "$local_dir"
    mkdir -p "$local_dir"
    tar -C "$cwd" -cf - . | tar -C "$local_dir" -xpf -
    (cd "$local_dir" && find . -mindepth 1 -print0) >"$local_dir.before"
    touch "$local_dir.mark"
    sleep 0.05
    cd "$local_dir" || return
    t1=$(date +%s.%N)

    env "${envs[@]}" ${locale:+LC_ALL="$locale"} wine "${argv[@]}" >"$req/out" 2>"$req/err" </dev/null &
    prog_pid=$!
    ( end=$((SECONDS + timeout_s))
      while kill -0 "$prog_pid" 2>/dev/null; do
          if [ "$SECONDS" -ge "$end" ]; then
              : >"$local_dir.timed-out"
              kill -TERM "$prog_pid" 2>/dev/null; sleep 3; kill -KILL "$prog_pid" 2>/dev/null
              break
          fi
          sleep 0.5
      done ) &
    watch_pid=$!
    if [ -n "$shot" ]; then
        setsid bash -c 'sleep "$1"; import -display :0 -window root "$2.tmp.png" 2>/dev/null &&
            mv "$2.tmp.png" "$2"' _ "$shot_delay" "$shot" </dev/null &
        shot_pid=$!
    fi
    if [ -n "$drive" ]; then
        env "${envs[@]}" WINE_HEADLESS_PID=$prog_pid PATH="$here_path:$PATH" \
            setsid bash -c "$drive" </dev/null >>"$req/drive.log" 2>&1 &
        drive_pid=$!
    fi
    wait "$prog_pid"
    status=$?
    kill "$watch_pid" 2>/dev/null
    local p
    for p in $drive_pid $shot_pid; do
        for _ in $(seq 20); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
        kill -TERM -- "-$p" 2>/dev/null
    done
    [ -e "$local_dir.timed-out" ] && { echo "win32-run: timed out after ${timeout_s}s" >>"$req/err"; status=124; }

    t2=$(date +%s.%N)
    # What the program (or the driver) created, changed or removed in the folder.
    find . -mindepth 1 -cnewer "$local_dir.mark" -print0 >"$local_dir.changed"
    # The shared folder moves some 10 MB/s: the zeros of large files travel as holes.
    # Punching them changes the file's time, which is put back to the nanosecond.
    local mtime
    while IFS= read -r -d '' p; do
        mtime=$(stat -c %.9Y "$p")
        fallocate --dig-holes "$p" && touch -m -d "@$mtime" "$p"
    done < <(find . -mindepth 1 -cnewer "$local_dir.mark" -type f -size +64M -print0)
    tar --format=posix --sparse --null --no-recursion -T "$local_dir.changed" -cf "$req/changed.tar"
    : >"$req/deleted"
    while IFS= read -r -d '' p; do
        [ -e "$p" ] || [ -L "$p" ] || printf '%s\0' "$p" >>"$req/deleted"
    done <"$local_dir.before"
    cd /
    rm -rf "$local_dir" "$local_dir".*
    log "$(awk -v a="$t0" -v b="$t1" -v c="$t2" -v d="$(date +%s.%N)" -v s="$status" \
        'BEGIN {printf "exit %d: copy in %.1f s, program %.1f s, copy back %.1f s", s, b - a, c - b, d - c}')"
    echo "$status" >"$req/status.tmp" && mv "$req/status.tmp" "$req/status"
}

here_path=$(cat /ctl/path 2>/dev/null)
bind_path "$here_path"
while [ ! -e /ctl/stop ]; do
    for req in /ctl/req/*; do
        [ -d "$req" ] && [ ! -e "$req/status" ] || continue
        log "request ${req##*/}"
        run_request "$req"
    done
    sleep 0.1
done
wineserver -k
log stopped
