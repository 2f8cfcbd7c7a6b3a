#!/usr/bin/python3
"""A real SMTP server for the shutdown client's tests (aiosmtpd).

Listens on 127.0.0.1 on a port the system chooses, then connects to the
test's control port (--connect N) and writes there, one line each:
  PORT <n>
  MAIL tls=<0|1> auth=<user|-> from=<hex> to=<hex,hex,...> subject=<hex> body=<hex>
(hex: the UTF-8 bytes of the decoded text). It ends when the control
connection closes. --user/--password require AUTH with those; --login-only
offers AUTH LOGIN alone; --tls makes a certificate with openssl at start and
offers STARTTLS (then required before MAIL); --cert NAME does the same with
the certificate tests/client/certs/NAME.pem and its key NAME.key (localhost:
issued by the test CA ca.pem; untrusted: self-signed); --implicit speaks TLS
from the first byte (port 465 style) instead of offering STARTTLS; --refuse
ADDR refuses that recipient; --reject-auth refuses every login.
"""
import argparse
import asyncio
import logging
import email
import email.header
import os
import socket
import ssl
import subprocess
import tempfile
import warnings

from aiosmtpd.smtp import SMTP, AuthResult


def hexs(text):
    return text.encode("utf-8").hex()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--connect", type=int, required=True)
    ap.add_argument("--user")
    ap.add_argument("--password")
    ap.add_argument("--login-only", action="store_true")
    ap.add_argument("--tls", action="store_true")
    ap.add_argument("--cert")
    ap.add_argument("--implicit", action="store_true")
    ap.add_argument("--refuse", action="append", default=[])
    args = ap.parse_args()
    # The tests provoke refusals and broken handshakes on purpose.
    warnings.simplefilter("ignore")
    logging.getLogger("mail.log").setLevel(logging.CRITICAL + 1)

    control = socket.create_connection(("127.0.0.1", args.connect))

    def report(line):
        control.sendall((line + "\n").encode("ascii"))

    tls_context = None
    if args.cert:
        here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "certs")
        tls_context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls_context.load_cert_chain(os.path.join(here, args.cert + ".pem"),
                                    os.path.join(here, args.cert + ".key"))
    elif args.tls:
        d = tempfile.mkdtemp(prefix="smtp-cert-")
        key, cert = os.path.join(d, "key.pem"), os.path.join(d, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                        "-keyout", key, "-out", cert, "-days", "1", "-subj", "/CN=localhost"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        tls_context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls_context.load_cert_chain(cert, key)

    class Handler:
        async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
            if address in args.refuse:
                return "550 5.1.1 no such user"
            envelope.rcpt_tos.append(address)
            return "250 OK"

        async def handle_DATA(self, server, session, envelope):
            msg = email.message_from_bytes(envelope.content)
            subject = str(email.header.make_header(email.header.decode_header(msg["Subject"] or "")))
            payload = msg.get_payload(decode=True) or b""
            charset = msg.get_content_charset() or "ascii"
            body = payload.decode(charset, errors="replace")
            auth = session.auth_data.login.decode() if session.auth_data else "-"
            tls = 1 if session.ssl or args.implicit else 0
            report("MAIL tls=%d auth=%s from=%s to=%s subject=%s body=%s" % (
                tls, auth, hexs(envelope.mail_from),
                ",".join(hexs(a) for a in envelope.rcpt_tos), hexs(subject), hexs(body)))
            return "250 OK queued"

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (auth_data.login.decode() == args.user and
              auth_data.password.decode() == args.password)
        return AuthResult(success=ok, handled=False, auth_data=auth_data)

    kwargs = {}
    if args.user:
        # Implicit TLS is TLS all along, which aiosmtpd does not see.
        kwargs.update(authenticator=authenticator, auth_required=True,
                      auth_require_tls=bool(tls_context) and not args.implicit)
        if args.login_only:
            kwargs["auth_exclude_mechanism"] = ["PLAIN"]
    if tls_context and not args.implicit:
        kwargs.update(tls_context=tls_context, require_starttls=True)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    handler = Handler()
    server = loop.run_until_complete(loop.create_server(
        lambda: SMTP(handler, hostname="testsmtp", loop=loop, **kwargs), "127.0.0.1", 0,
        ssl=tls_context if args.implicit else None))
    report("PORT %d" % server.sockets[0].getsockname()[1])

    async def watch():
        await loop.sock_recv(control, 1)
    control.setblocking(False)
    loop.run_until_complete(watch())
    server.close()


if __name__ == "__main__":
    main()
