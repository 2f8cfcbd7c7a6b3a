#!/usr/bin/python3
"""The shutdown client's demonstration (run by scripts/run-client-demo).

Runs under Wine, for about 30 seconds: the monitoring service upssrv.exe on
the simulated UPS of demo-scenario.cfg (mains lost at 4 s, back at 20 s,
autonomy set to 5 s), the shutdown client upsshut.exe in console mode (a
dry run) connected to it with a shared key, and a local SMTP server
(tests/client/smtp_server.py, aiosmtpd) that prints every e-mail it gets.
The client warns every 4 s, mails, runs a program, waits 5 s and then says
how it would shut down; when the mains return the service cancels and the
client sends its cancel notices.
"""
import os
import secrets
import shutil
import socket
import subprocess
import sys
import threading

# A fresh key for each run, long enough to be accepted.
DEMO_KEY = "demo-" + secrets.token_hex(12)

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
dist = os.path.join(root, "dist", "win64")
wine_run = os.path.join(root, "cmake", "wine-run")
work = os.path.join(root, "build", "win64", "client-demo")
env = dict(os.environ, WINEPREFIX=os.path.join(root, "build", "win64", "wineprefix"))


def win(path):
    return "Z:" + path.replace("/", "\\")


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def pump(prefix, stream):
    for raw in stream:
        line = raw.decode("cp1252", errors="replace").rstrip()
        if line:
            print("%-10s %s" % (prefix, line), flush=True)


def main():
    for f in ("upssrv.exe", "upsshut.exe", "cvxcfg.dll", "qvlups01.dll", "simport.dll",
              "demo-scenario.cfg"):
        if not os.path.exists(os.path.join(dist, f)):
            sys.exit("run-client-demo: %s/%s is missing; build the win64 preset first" % (dist, f))
    shutil.rmtree(work, ignore_errors=True)
    ups_dir, client_dir = os.path.join(work, "ups"), os.path.join(work, "client")
    os.makedirs(ups_dir)
    os.makedirs(client_dir)

    # The SMTP server, telling its port and each message on a control socket.
    control = socket.socket()
    control.bind(("127.0.0.1", 0))
    control.listen(1)
    smtp = subprocess.Popen(["/usr/bin/python3", os.path.join(root, "tests", "client",
                                                              "smtp_server.py"),
                             "--connect", str(control.getsockname()[1])])
    conn, _ = control.accept()
    reports = conn.makefile("rb")
    smtp_port = int(reports.readline().split()[1])
    service_port = free_port()

    with open(os.path.join(ups_dir, "upssrv.cfg"), "w", newline="\r\n") as f:
        f.write("[UPSSRV]\nFORMAT=1\nAUTONOMY_MS=5000\nPORT_KIND=1\nPORT_NUMBER=1\nSHUTDOWN_UPS=0\n")
    program = "cmd.exe /c exit 0"
    with open(os.path.join(client_dir, "upsshut.cfg"), "w", newline="\r\n") as f:
        f.write("[SHUTSRV]\nFORMAT=1\nLANGUAGE=1\nSERVER_IP=127.0.0.1\nSERVER_PORT=%d\n"
                "SHUTDOWN_OS=1\nHIBERNATE=0\nPOPUP=1\nEMAIL=1\nRUN_COMMAND=1\n"
                "POPUP_INTERVAL=4\nPOPUP_MESSAGE=%%c: power failure (%%m). Shutdown in %%r.\n"
                "POPUP_CANCEL_MESSAGE=%%c: shutdown cancelled, the mains are back.\n"
                "RUN_COMMAND_DELAY=5\nRUN_COMMAND_LINE=%s\nEMAIL_INTERVAL=0\n"
                "SMTP_SERVER=127.0.0.1\nSMTP_PORT=%d\nEMAIL_FROM=ups@demo.test\n"
                "EMAIL_TO=admin@demo.test; Operator <ops@demo.test>\n"
                "EMAIL_SUBJECT=Shutdown of %%c (%%m)\n"
                "EMAIL_MESSAGE=The computer %%c (%%i) shuts down in %%r. Reason: %%m.\n"
                "EMAIL_SUBJECT_CANCEL=Shutdown of %%c cancelled\n"
                "EMAIL_MESSAGE_CANCEL=The shutdown of %%c (%%i) was cancelled.\n"
                % (service_port, program, smtp_port))

    os.chdir(dist)
    key = subprocess.run([wine_run, "./upsshut.exe", "--set-key", "--dir", win(client_dir),
                          "--ups-dir", win(ups_dir)], input=(DEMO_KEY + "\n").encode(), env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    pump("[set-key]", key.stdout.splitlines())
    if key.returncode != 0:
        sys.exit("run-client-demo: the shared key could not be stored")

    print("run-client-demo: upssrv.exe on the simulated UPS (mains lost at 4 s, back at 20 s), "
          "upsshut.exe on port %d, SMTP on port %d, 30 s" % (service_port, smtp_port), flush=True)
    senv = dict(env, SIMPORT_SCENARIO=win(os.path.join(dist, "demo-scenario.cfg")))
    service = subprocess.Popen([wine_run, "./upssrv.exe", "--console", win(ups_dir), "--addr", "127.0.0.1", "--port",
                                str(service_port), "--http-port", "0", "--seconds", "30"], env=senv,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
    client = subprocess.Popen([wine_run, "./upsshut.exe", "--console", "--dir", win(client_dir),
                               "--seconds", "29"], env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    threads = [threading.Thread(target=pump, args=("[upssrv]", service.stdout)),
               threading.Thread(target=pump, args=("[upsshut]", client.stdout))]

    def mails():
        for raw in reports:
            words = dict(w.split("=", 1) for w in raw.decode().split()[1:])
            text = lambda k: bytes.fromhex(words[k]).decode()
            to = ", ".join(bytes.fromhex(a).decode() for a in words["to"].split(",") if a)
            print("%-10s mail to %s: \"%s\" / %s" % ("[smtp]", to, text("subject"),
                                                      text("body")), flush=True)
    threads.append(threading.Thread(target=mails, daemon=True))
    for t in threads:
        t.start()
    service.wait()
    client.wait()
    for t in threads[:2]:
        t.join()
    # The reader of the reports holds the socket open; a shutdown ends the
    # connection for the server all the same, and the server ends with it.
    conn.shutdown(socket.SHUT_RDWR)
    conn.close()
    smtp.wait()


if __name__ == "__main__":
    main()
