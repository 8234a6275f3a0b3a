"""tests/modem: a tun link typed as PPP (ARPHRD_PPP), up and held open, so it has carrier.

    hold_ppp_link.py NAME

Prints "ready" once the link is up and keeps it until SIGTERM. Run it in the network
namespace the link belongs in.
"""
import fcntl
import os
import signal
import struct
import subprocess
import sys

TUNSETIFF = 0x400454CA
TUNSETLINK = 0x400454CD
IFF_TUN = 0x0001
IFF_NO_PI = 0x1000
ARPHRD_PPP = 512

name = sys.argv[1]
tun = os.open('/dev/net/tun', os.O_RDWR | os.O_CLOEXEC)
fcntl.ioctl(tun, TUNSETIFF, struct.pack('16sH', name.encode(), IFF_TUN | IFF_NO_PI))
# tun lets its owner choose the link type while the link is down.
fcntl.ioctl(tun, TUNSETLINK, ARPHRD_PPP)
subprocess.run(['ip', 'link', 'set', 'dev', name, 'up'], check=True)
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
print('ready', flush=True)
while True:
    signal.pause()
