#!/usr/bin/env bash
# win32-image.sh OUT-DIR - builds the virtual machine that scripts/win32-run starts: a Debian 12
# guest whose amd64 kernel runs 32-bit programs (this machine's kernel does not), with wine32,
# Xvfb, xdotool and ImageMagick, and a 32-bit Wine prefix made once at /opt/prefix.
# Leaves OUT-DIR/{disk.img,vmlinuz,initrd.img}. As root; about 10 minutes on two cores.
# win32-run hashes this file into the cache folder's name: any change here makes a new image.
set -euo pipefail

out=$1
mirror=${KIVSFX_WIN32_MIRROR:-http://deb.debian.org/debian}
disk_size=20G   # sparse; a test writes a 4 GiB file into the guest's own disk
here=$(cd "$(dirname "$0")" && pwd)

root="$out/root"
rm -rf "$root" "$out/disk.img"
debs=${KIVSFX_WIN32_DEBS:-$(dirname "$out")/debs}
mkdir -p "$debs"

# Step 1: the root file system from Debian's packages. The package cache beside it makes
# a rebuild download nothing.
debootstrap --variant=minbase --cache-dir="$(cd "$debs" && pwd)" \
    --include=linux-image-amd64,kmod,procps,xvfb,xauth,xdotool,imagemagick,locales,ca-certificates \
    bookworm "$root" "$mirror"

mkdir -p "$root/var/cache/apt/archives"
mount --bind "$debs" "$root/var/cache/apt/archives"
mount -t proc proc "$root/proc"
trap 'umount "$root/proc" "$root/var/cache/apt/archives" 2>/dev/null || true' EXIT
chroot "$root" /bin/sh -ec '
    export DEBIAN_FRONTEND=noninteractive LC_ALL=C
    dpkg --add-architecture i386
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends wine wine32:i386 fonts-wine fonts-liberation >/dev/null
    # Wine writes non-ASCII file names only in a generated UTF-8 locale
    printf "cs_CZ.UTF-8 UTF-8\nen_US.UTF-8 UTF-8\n" >/etc/locale.gen
    locale-gen >/dev/null
    echo kivsfx-win32 >/etc/hostname
'
umount "$root/proc" "$root/var/cache/apt/archives"
trap - EXIT

# The guest's start: mounts, then the agent from the shared folder (so that the agent can
# change without a new image), or the one-off prefix set-up below.
install -m 755 "$here/win32-guest-init.sh" "$root/sbin/kivsfx-init"
cp "$root"/boot/vmlinuz-* "$out/vmlinuz"
cp "$root"/boot/initrd.img-* "$out/initrd.img"
rm -rf "$root"/boot/* "$root"/var/lib/apt/lists/* "$root"/usr/share/doc/* "$root"/usr/share/man/*

# Step 2: the disk image, then one boot that makes the Wine prefix on it.
mkfs.ext4 -q -F -L kivsfx -d "$root" "$out/disk.img" "$disk_size"
rm -rf "$root"
mkdir -p "$out/setup"
cat >"$out/setup/run.sh" <<'EOF'
set -x
export WINEPREFIX=/opt/prefix WINEARCH=win32 HOME=/root WINEDEBUG=-all TMPDIR=/run
Xvfb :0 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
export DISPLAY=:0
WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d" wine wineboot -i || exit 1
printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
    '[HKEY_CURRENT_USER\Software\Wine\DllOverrides]' '"winemenubuilder.exe"=""' '' \
    '[HKEY_CURRENT_USER\Software\Wine\X11 Driver]' '"Decorated"="N"' >/run/setup.reg
wine regedit /S 'Z:\run\setup.reg' || exit 1
wineserver -w
# Desktop, Documents, ... are links into $HOME: make them folders
for l in /opt/prefix/drive_c/users/*/*; do
    if [ -L "$l" ]; then rm -f "$l" && mkdir "$l"; fi
done
[ -d /opt/prefix/drive_c/windows/system32 ] || exit 1
echo kivsfx-setup-done >/ctl/status
EOF
qemu-system-x86_64 -machine q35 -cpu qemu64 -smp 2 -m 3072 -nographic -no-reboot -nic none \
    -kernel "$out/vmlinuz" -initrd "$out/initrd.img" \
    -append "root=/dev/vda rw console=ttyS0 init=/sbin/kivsfx-init quiet panic=1" \
    -drive file="$out/disk.img",format=raw,if=virtio \
    -virtfs local,path="$out/setup",mount_tag=ctl,security_model=none \
    </dev/null >"$out/setup.log" 2>&1
grep -q '^kivsfx-setup-done' "$out/setup/status" 2>/dev/null ||
    { tail -n 30 "$out/setup.log" "$out/setup/guest.log" >&2; echo "win32-image: the prefix was not made" >&2; exit 1; }
