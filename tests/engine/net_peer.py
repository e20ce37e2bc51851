#!/usr/bin/env python3
"""The loopback peer of the Net tests.

Started by a Windows test under Wine as `net_peer.py CONTROL_PORT`: it connects
to the test's control port on 127.0.0.1, listens on a free loopback port of its
own and sends that port as one line over the control connection. It serves
until the control connection closes (or after a minute at most), so the test
stops it by closing that connection, also when the test dies.

Every connection to the service port opens with one line naming a scenario:
  exchange  the peer sends the line "hello from peer\\r\\n", the number
            123456789, the float -2.5 and the raw bytes 00 01 FF 0A 41 42; it
            reads a line, a number, a float and 8 raw bytes and answers
            "got LINE|NUMBER|FLOAT|HEX"; then it sends "tail" with no line
            feed and half-closes.
  script    the same without the raw bytes either way.
  flood     the peer sends 100 MB without a line feed (stopping when the
            other side resets), then closes.
  echo      every byte comes back until the other side closes.
"""
import socket
import struct
import sys
import threading
import time

LIFETIME = 60.0


def read_exact(conn, count):
    data = b""
    while len(data) < count:
        piece = conn.recv(count - len(data))
        if not piece:
            raise EOFError("closed after %d of %d bytes" % (len(data), count))
        data += piece
    return data


def read_line(conn):
    data = b""
    while not data.endswith(b"\n"):
        data += read_exact(conn, 1)
    return data[:-1]


def exchange(conn, raw):
    conn.sendall(b"hello from peer\r\n" + struct.pack("<i", 123456789) + struct.pack("<f", -2.5))
    if raw:
        conn.sendall(bytes([0x00, 0x01, 0xFF, 0x0A, 0x41, 0x42]))
    line = read_line(conn).decode("latin-1")
    number = struct.unpack("<i", read_exact(conn, 4))[0]
    real = struct.unpack("<f", read_exact(conn, 4))[0]
    answer = "got %s|%d|%g" % (line, number, real)
    if raw:
        answer += "|" + read_exact(conn, 8).hex()
    conn.sendall(answer.encode("latin-1") + b"\n")
    conn.sendall(b"tail")
    conn.shutdown(socket.SHUT_WR)
    # Waits for the other side to close.
    while conn.recv(4096):
        pass


def flood(conn):
    chunk = b"x" * (1 << 20)
    sent = 0
    try:
        while sent < 100 * (1 << 20):
            conn.sendall(chunk)
            sent += len(chunk)
    except OSError:
        pass
    print("net_peer: flood stopped after %d MiB" % (sent >> 20), file=sys.stderr)


def echo(conn):
    while True:
        data = conn.recv(65536)
        if not data:
            return
        conn.sendall(data)


def serve(conn):
    with conn:
        conn.settimeout(LIFETIME)
        try:
            scenario = read_line(conn).decode("latin-1").strip()
            if scenario == "exchange":
                exchange(conn, True)
            elif scenario == "script":
                exchange(conn, False)
            elif scenario == "flood":
                flood(conn)
            elif scenario == "echo":
                echo(conn)
            else:
                conn.sendall(b"unknown scenario\n")
        except (OSError, EOFError) as e:
            print("net_peer: %s: %s" % (threading.current_thread().name, e), file=sys.stderr)


def main():
    control = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=10)
    service = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    service.bind(("127.0.0.1", 0))
    service.listen(16)
    service.settimeout(0.2)
    control.sendall(b"%d\n" % service.getsockname()[1])
    control.settimeout(0.0)
    end = time.monotonic() + LIFETIME
    while time.monotonic() < end:
        try:
            if control.recv(1) == b"":
                break  # the test closed the control connection
        except BlockingIOError:
            pass
        except OSError:
            break
        try:
            conn, _ = service.accept()
        except socket.timeout:
            continue
        conn.setblocking(True)
        threading.Thread(target=serve, args=(conn,), daemon=True).start()
    service.close()
    control.close()


if __name__ == "__main__":
    main()
