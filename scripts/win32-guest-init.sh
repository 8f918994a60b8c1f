#!/bin/sh
# The first process of the guest that scripts/win32-run boots: mounts the shared folders, runs
# the script the host left in the control share (/ctl/run.sh) and powers the machine off.
# Shares: "ctl" (the host's control folder for this machine) and, when given, "host" (the
# host's root, mounted at /host).
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH
mountpoint -q /proc || mount -t proc proc /proc
mountpoint -q /sys || mount -t sysfs sysfs /sys
mountpoint -q /dev || mount -t devtmpfs devtmpfs /dev
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /run
mount -t tmpfs tmpfs /tmp
hostname kivsfx-win32
modprobe 9pnet_virtio 2>/dev/null
modprobe 9p 2>/dev/null
mkdir -p /ctl /host
mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000 ctl /ctl
mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000 host /host 2>/dev/null || rmdir /host
if [ -f /ctl/run.sh ]; then
    bash /ctl/run.sh >/ctl/guest.log 2>&1
fi
sync
umount /host /ctl 2>/dev/null
mount -o remount,ro / 2>/dev/null
sync
echo o >/proc/sysrq-trigger
sleep 10
