#!/usr/bin/python3
"""A real NUT server for the shutdown client's tests (Debian's nut-server).

Runs upsd and the dummy-ups driver in the foreground, their configuration
and state in a scratch folder, upsd listening on 127.0.0.1 on a port of its
own, with one UPS "ups" and one user (--user, --password) that may log in as
a secondary. It connects to the test's control port (--connect N) and
writes there, one line each:
  PORT <n>            upsd listens (the driver is not started yet: upsd
                      tells neither status nor logins before GO)
  STATUS <text>       ups.status changed, as upsd tells it
  LOGINS <n>          the number of secondaries logged in changed
  STOPPED             upsd was stopped (--stop-after)
It reads one command, GO: then the driver starts to play the sequence file
(--sequence "OL:4,OB:6,..." statuses with the seconds each lasts). With
--stop-after S, upsd is stopped S seconds after the first OB. It ends, with
upsd and the driver, when the control connection closes.
"""
import argparse
import os
import select
import shutil
import socket
import subprocess
import tempfile
import time

NUT = "/lib/nut"


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


class Asker:
    """A connection of our own to upsd, without a login."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.buf = b""

    def ask(self, line):
        self.sock.sendall((line + "\n").encode())
        while b"\n" not in self.buf:
            data = self.sock.recv(4096)
            if not data:
                raise OSError("closed")
            self.buf += data
        reply, self.buf = self.buf.split(b"\n", 1)
        words = reply.decode().split(" ", 3)
        if words[0] == "VAR" and len(words) == 4:
            return words[3].strip('"')
        if words[0] == "NUMLOGINS" and len(words) == 3:
            return words[2]
        return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--connect", type=int, required=True)
    ap.add_argument("--user", default="watcher")
    ap.add_argument("--password", default="secret")
    ap.add_argument("--sequence", default="OL:4,OB:6,OB LB:6,FSD OB LB:6,OL:3600")
    ap.add_argument("--stop-after", type=float, default=-1)
    args = ap.parse_args()

    control = socket.create_connection(("127.0.0.1", args.connect))

    def report(line):
        control.sendall((line + "\n").encode("ascii"))

    scratch = tempfile.mkdtemp(prefix="nut-test-")
    env = dict(os.environ, NUT_CONFPATH=scratch, NUT_STATEPATH=scratch, NUT_ALTPIDPATH=scratch)
    user = ["-u", "root"] if os.geteuid() == 0 else []
    port = free_port()
    with open(os.path.join(scratch, "test.seq"), "w") as f:
        for step in args.sequence.split(","):
            status, seconds = step.rsplit(":", 1)
            f.write("ups.status: %s\nTIMER %s\n" % (status, seconds))
    with open(os.path.join(scratch, "ups.conf"), "w") as f:
        f.write('[ups]\n  driver = dummy-ups\n  port = %s/test.seq\n  desc = "test"\n' % scratch)
    with open(os.path.join(scratch, "upsd.conf"), "w") as f:
        f.write("LISTEN 127.0.0.1 %d\n" % port)
    with open(os.path.join(scratch, "upsd.users"), "w") as f:
        f.write("[%s]\n  password = %s\n  upsmon secondary\n" % (args.user, quoted(args.password)))
    for name in ("upsd.conf", "upsd.users", "ups.conf"):
        os.chmod(os.path.join(scratch, name), 0o600)
    os.chmod(scratch, 0o700)

    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL, "env": env}
    upsd = subprocess.Popen([NUT + "/upsd", "-F"] + user, **quiet)
    driver = None
    try:
        asker = None
        for _ in range(100):
            try:
                asker = Asker(port)
                break
            except OSError:
                time.sleep(0.1)
        if asker is None:
            return
        report("PORT %d" % port)
        status, logins, onbattery_at, stopped = None, None, None, False
        while True:
            ready, _, _ = select.select([control], [], [], 0.1)
            if ready:
                line = control.recv(100)
                if not line:
                    break
                if b"GO" in line and driver is None:
                    driver = subprocess.Popen(
                        [NUT + "/dummy-ups", "-a", "ups", "-F"] + user, **quiet)
            if stopped:
                continue
            if onbattery_at and args.stop_after >= 0 and \
                    time.monotonic() - onbattery_at >= args.stop_after:
                upsd.terminate()
                upsd.wait()
                stopped = True
                report("STOPPED")
                continue
            try:
                now = asker.ask("GET VAR ups ups.status")
                count = asker.ask("GET NUMLOGINS ups")
            except OSError:
                continue
            if now is not None and now != status:
                status = now
                report("STATUS " + status)
                if "OB" in status.split() and onbattery_at is None:
                    onbattery_at = time.monotonic()
            if count is not None and count != logins:
                logins = count
                report("LOGINS " + logins)
    finally:
        for p in (driver, upsd):
            if p and p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
