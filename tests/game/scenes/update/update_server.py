#!/usr/bin/env python3
"""The loopback HTTP/1.0 update server of the updater tests.

Started by a Windows test under Wine as
    update_server.py CONTROL_PORT ADDRESS FIXTURES
it binds ADDRESS:80 (a loopback address of the test's own, 127.0.0.N),
connects to the test's control port on 127.0.0.1, sends "ready" as one line
there and serves until the control connection closes (or after ten minutes at
most), so the test stops it by closing that connection, also when it dies.
A line "mode NAME" on the control connection sets the mode of the requests
that follow (answered by "ok"); the mode starts as "chain". A line "hole
ADDRESS" makes ADDRESS:80 a port whose connects never complete (a listener
whose queue is full and never taken; answered by "ok").

Requests are read up to the empty line (bare LF, no Host header accepted) and
every reply closes its connection. Routes:
  /~halvren/dravine/ver/N.txt  the record after version N of the chain
                               120 -> 121 -> 122, then 404: four lines, the
                               next version, ADDRESS, "/upd/" and "<next>.upd"
  /upd/NAME                    the file FIXTURES/NAME with Content-Length
Each request is reported as a line "GET PATH" on the control connection, so a
test can check what was asked.

Modes ("chain" makes no fault; each other mode makes one):
  latest          the first version request answers 404
  status-nospace  a status line without a space
  status-302, status-500, download-404, download-500
  no-length, length-lower, length-nospace, length-negative, length-huge
  body-empty      both downloads have 0 bytes (Content-Length: 0)
  body-one        both downloads have 1 byte
  body-longer     50 bytes more than announced follow the body
  body-short      the connection closes halfway through the body
  drip            the body comes one byte every 50 ms
  stall           the body's first byte never comes (the connection stays open)
  long-record     record path and file lines of 300 characters
  version-equal, version-lower
  name-dotdot, name-absolute, name-ver, name-engine, name-zero
  other-host      the record names another host
  endless-header  a header line that never ends
  endless-chain   every version has a successor
  sign-X          121.upd is served from the fixture X.upd (unsigned,
                  tampered-image, tampered-sig, foreign, selfsigned, expired,
                  nousage)
"""
import os
import socket
import sys
import threading
import time

LIFETIME = 600.0
PREFIX = "/~halvren/dravine/ver/"
CHAIN = {120: 121, 121: 122}


class Server:
    def __init__(self, control, address, fixtures):
        self.control = control
        self.address = address
        self.fixtures = fixtures
        self.mode = "chain"
        self.lock = threading.Lock()
        self.stalled = threading.Event()
        self.holes = []

    def log(self, text):
        with self.lock:
            try:
                self.control.sendall((text + "\n").encode("latin-1"))
            except OSError:
                pass

    def read_request(self, conn):
        data = b""
        while b"\n\n" not in data and b"\r\n\r\n" not in data:
            piece = conn.recv(4096)
            if not piece:
                break
            data += piece
            if len(data) > 65536:
                break
        line = data.split(b"\n", 1)[0].decode("latin-1").strip()
        parts = line.split(" ")
        return parts[1] if len(parts) >= 2 and parts[0] == "GET" else ""

    def status(self, code, text):
        if self.mode == "status-nospace":
            return b"HTTP/1.0-" + str(code).encode() + b"\r\n"
        return ("HTTP/1.0 %d %s\r\n" % (code, text)).encode()

    def record(self, version):
        mode = self.mode
        if mode == "endless-chain":
            nxt = version + 1
        elif version not in CHAIN:
            return None
        else:
            nxt = CHAIN[version]
        if mode == "version-equal":
            nxt = version
        elif mode == "version-lower":
            nxt = version - 1
        host, path, name = self.address, "/upd/", "%d.upd" % nxt
        names = {"name-dotdot": "..\\..\\%d.upd" % nxt, "name-absolute": "C:\\%d.upd" % nxt,
                 "name-ver": "ver", "name-engine": "dravine.prs", "name-zero": "0%d.upd" % nxt}
        name = names.get(mode, name)
        if mode == "other-host":
            host = "127.0.0.99"
        if mode == "long-record":
            path = "/" + "p" * 299
            name = "%d" % nxt + "x" * 300
        return "%d\r\n%s\r\n%s\r\n%s\r\n" % (nxt, host, path, name)

    def serve_version(self, conn, version):
        mode = self.mode
        if mode == "status-302":
            conn.sendall(self.status(302, "Found") + b"\r\n")
            return
        if mode == "status-500":
            conn.sendall(self.status(500, "Oops") + b"\r\n")
            return
        body = None if mode == "latest" else self.record(version)
        if body is None:
            conn.sendall(self.status(404, "Not Found") + b"\r\n")
            return
        conn.sendall(self.status(200, "OK") + b"Server: test\r\nContent-Type: text/plain\r\n\r\n" +
                     body.encode("latin-1"))

    def serve_file(self, conn, name):
        mode = self.mode
        if mode == "download-404":
            conn.sendall(self.status(404, "Not Found") + b"\r\n")
            return
        if mode == "download-500":
            conn.sendall(self.status(500, "Oops") + b"\r\n")
            return
        source = name
        if mode.startswith("sign-") and name == "121.upd":
            source = mode[5:] + ".upd"
        path = os.path.join(self.fixtures, source)
        if os.path.sep in name or "/" in name or not os.path.isfile(path):
            conn.sendall(self.status(404, "Not Found") + b"\r\n")
            return
        body = open(path, "rb").read()
        if mode == "body-empty":
            body = b""
        elif mode == "body-one":
            body = b"M"
        length = {"length-negative": "-5", "length-huge": "2147483648"}.get(mode, str(len(body)))
        header = {"length-lower": "content-length: %s\r\n", "length-nospace": "Content-Length:%s\r\n",
                  "no-length": ""}.get(mode, "Content-Length: %s\r\n")
        if "%s" in header:
            header = header % length
        head = self.status(200, "OK") + b"Server: test\r\n" + header.encode()
        if mode == "endless-header":
            conn.sendall(head + b"X-Endless: ")
            try:
                while True:
                    conn.sendall(b"z" * 4096)
            except OSError:
                return
        conn.sendall(head + b"\r\n")
        if mode == "body-short":
            conn.sendall(body[: len(body) // 2])
            return
        if mode == "stall":
            stalled = self.stalled
            stalled.wait(LIFETIME)
            return
        if mode == "drip":
            for i in range(len(body)):
                conn.sendall(body[i:i + 1])
                time.sleep(0.05)
            return
        conn.sendall(body)
        if mode == "body-longer":
            conn.sendall(b"x" * 50)

    def handle(self, conn):
        try:
            conn.settimeout(LIFETIME)
            path = self.read_request(conn)
            self.log("GET " + path)
            if path.startswith(PREFIX) and path.endswith(".txt"):
                self.serve_version(conn, int(path[len(PREFIX):-4]))
            elif path.startswith("/upd/"):
                self.serve_file(conn, path[len("/upd/"):])
            else:
                conn.sendall(self.status(404, "Not Found") + b"\r\n")
        except (OSError, ValueError):
            pass
        finally:
            try:
                conn.shutdown(socket.SHUT_WR)
                conn.close()
            except OSError:
                pass

    def control_lines(self, pending):
        """Handles the complete lines received on the control connection; False once it closed."""
        try:
            data = self.control.recv(4096)
        except BlockingIOError:
            return True, pending
        except OSError:
            return False, pending
        if not data:
            return False, pending
        pending += data
        while b"\n" in pending:
            line, pending = pending.split(b"\n", 1)
            words = line.decode("latin-1").split()
            if len(words) == 2 and words[0] == "mode":
                self.mode = words[1]
                # Stalled replies of the mode before end now.
                self.stalled.set()
                self.stalled = threading.Event()
                self.log("ok")
            elif len(words) == 2 and words[0] == "hole":
                self.make_hole(words[1])
                self.log("ok")
        return True, pending

    def make_hole(self, address):
        # A queue of one, filled at once: the kernel drops every later SYN,
        # so a connect there waits until its own time-out.
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind((address, 80))
        listener.listen(0)
        filler = socket.create_connection((address, 80), timeout=5)
        self.holes += [listener, filler]

    def run(self):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        # A server of an earlier run may still be closing its listener; when
        # the address stays taken the test tries another.
        for attempt in range(20):
            try:
                listener.bind((self.address, 80))
                break
            except OSError:
                if attempt == 19:
                    raise
                time.sleep(0.05)
        listener.listen(8)
        listener.settimeout(0.05)
        self.log("ready")
        deadline = time.time() + LIFETIME
        self.control.settimeout(0.0)
        pending = b""
        while time.time() < deadline:
            alive, pending = self.control_lines(pending)
            if not alive:
                break
            try:
                conn, _ = listener.accept()
            except socket.timeout:
                continue
            threading.Thread(target=self.handle, args=(conn,), daemon=True).start()
        self.stalled.set()
        listener.close()


def main():
    port, address, fixtures = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    control = socket.create_connection(("127.0.0.1", port), timeout=20)
    Server(control, address, fixtures).run()


if __name__ == "__main__":
    main()
