#!/usr/bin/env python3
"""The loopback lobby server of the lobby tests (tests only, never a real host).

    lobby_server.py CONTROL_PORT ADDRESS [VERSION [PIECE]]

binds ADDRESS:14140 (a loopback address of the test's own, 127.0.0.N),
connects to the test's control port on 127.0.0.1, sends "ready" as one line
and serves until the control connection closes (ten minutes at most). With
CONTROL_PORT 0 there is no control connection: the reports go to standard
output and the server serves until it is stopped (ten minutes at most). The
game version it accepts is VERSION (100, the generated skin's, by default).

Control lines from the test, each answered by "ok":
  mode NAME       the fault of the connections and requests that follow
                  ("normal" makes none; the modes are listed below)
  say ROOM TEXT   the first fake member of room ROOM says TEXT (event 0)
The server reports on the control connection, one line each: "hello N" (the
version a client sent), "login ok"/"login refused" (never the ID or the
password), "handle NAME", "request TYPE", "chat TEXT", "start ROOM", "address N
bytes in K pieces",
"gamestart ROOM", "gameend", "closed".

Data: accounts "player01"/"pass0001" (handle "alpha"), "player02"/"pass0002"
(no handle yet: asked until a free one is given), "player03"/"pass0003" (no
handle) and "player04"/"pass0004" (handle "delta"); 61 rooms: room 0
"テスト部屋" with the fake members "fake1" and "fake2" (they accept every
start at once, fake1 answers every chat line), room 1 closed, room 2 full of
fakes, the others empty. Texts go out in Shift-JIS.

Every request is read by exact byte counts. A request with a reply gets a
run first: the events waiting for that client, then the end marker. Events
for a client in a room are otherwise pushed as a run of their own only while
it has no request being answered, is not between event 4 and request 11,
and has sent nothing for 150 ms. The host address of a start goes out in
pieces of PIECE bytes (100 by default; event 6, then events 7) before
event 3.

Modes (each makes one fault):
  version-refused, login-refused
  close-version, close-login, close-handle   close at that handshake step
  close-request     close when the next request arrives
  close-mid-packet  the next run is cut inside a packet, then the close
  silent            requests are read but never answered
  silent-TYPE       requests of that type are read but never answered
  stall-TYPE        requests of that type get the first marker of a run, then
                    nothing more (the run never ends, the reply never comes)
  late-TYPE         requests of that type are answered after two seconds
  marker2           the next run holds marker 2
  packet-1024, packet-1025, packet-neg       the next run's packet size
  rooms-neg, rooms-huge                      the room total (-5, 2^31-1)
  record-2249, record-neg, record-nonul, record-short
  title-34, title-nonul, title-empty
  members-85, members-long, members-dup
  event-long-handle, event-long-line, event-unterminated, event-short
  addr-zero, addr-neg, addr-huge, addr-no-begin, addr-garbage
  drip              every write goes out one byte at a time
  no-logout-close   a logout is not answered by a close
"""
import socket
import struct
import sys
import threading
import time

LIFETIME = 600.0
LOBBY_PORT = 14140
PUSH_QUIET = 0.15
LATE = 2.0
PIECE = 100

ACCOUNTS = {
    ("player01", "pass0001"): "alpha",
    ("player02", "pass0002"): "",
    ("player03", "pass0003"): "",
    ("player04", "pass0004"): "delta",
}
REQUEST_SIZES = {0: 0, 1: 0, 2: 4, 3: 37, 4: 0, 5: 0, 6: 0, 9: 0, 10: 0, 11: 0}


def sj(text):
    return text.encode("cp932")


def i32(value):
    return struct.pack("<i", value)


def cstr(raw):
    return raw.split(b"\0", 1)[0]


class Fake:
    def __init__(self, member_id, handle):
        self.id = member_id
        self.handle = sj(handle)
        self.fake = True


class Room:
    def __init__(self, number, title=b"", closed=0):
        self.number = number
        self.title = title
        self.closed = closed
        self.members = []
        self.start = None  # the requester and who has accepted


class Client:
    def __init__(self, server, conn):
        self.server = server
        self.conn = conn
        self.fake = False
        self.id = 0
        self.handle = b""
        self.room = None
        self.in_game = False
        self.busy = False
        self.last = time.monotonic()
        self.pending = []
        self.wlock = threading.Lock()
        self.closed = False

    def send(self, data):
        with self.wlock:
            if self.closed:
                return
            try:
                if self.server.mode == "drip":
                    for b in data:
                        self.conn.sendall(bytes([b]))
                        time.sleep(0.002)
                else:
                    self.conn.sendall(data)
            except OSError:
                self.closed = True

    def close(self):
        with self.wlock:
            if not self.closed:
                self.closed = True
                try:
                    self.conn.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                self.conn.close()


class Server:
    def __init__(self, control, address, version):
        self.control = control
        self.address = address
        self.version = version
        self.mode = "normal"
        self.piece = PIECE
        self.lock = threading.RLock()
        self.next_id = 100
        self.taken = {sj(h) for h in ACCOUNTS.values() if h}
        self.rooms = [Room(n) for n in range(61)]
        self.rooms[0].title = sj("テスト部屋")
        self.rooms[0].members = [Fake(9001, "fake1"), Fake(9002, "fake2")]
        self.rooms[1].title = sj("閉じた部屋")
        self.rooms[1].closed = 1
        self.rooms[2].title = sj("満員の部屋")
        self.rooms[2].members = [Fake(9100 + i, "full%d" % i) for i in range(4)]
        self.clients = []
        self.handles = dict(ACCOUNTS)

    # --- Control connection ---
    def report(self, text):
        with self.lock:
            if self.control is None:
                print(text, flush=True)
                return
            try:
                self.control.sendall((text + "\n").encode("utf-8"))
            except OSError:
                pass

    def control_loop(self):
        buf = b""
        while True:
            try:
                piece = self.control.recv(4096)
            except OSError:
                piece = b""
            if not piece:
                return
            buf += piece
            while b"\n" in buf:
                line, buf = buf.split(b"\n", 1)
                self.control_line(line.decode("utf-8").strip())

    def control_line(self, line):
        if line.startswith("mode "):
            self.mode = line[5:]
        elif line.startswith("say "):
            _, room, text = line.split(" ", 2)
            with self.lock:
                r = self.rooms[int(room)]
                fake = next((m for m in r.members if m.fake), None)
                if fake:
                    self.event_to_room(r, self.ev_chat(fake.handle, sj(text)))
        self.report("ok")

    # --- Events ---
    def ev_chat(self, handle, line):
        return i32(0) + handle + b"\0" + line + b"\0"

    def take_mode(self, *names):
        """The current mode when it is one of names; a one-shot fault is then spent."""
        mode = self.mode
        if mode in names:
            self.mode = "normal"
            return mode
        return None

    def run_bytes(self, events):
        data = b""
        cut = self.take_mode("close-mid-packet")
        special = self.take_mode("marker2", "packet-1024", "packet-1025", "packet-neg")
        for ev in events:
            data += i32(1) + i32(0) + i32(len(ev)) + ev
        if special == "marker2":
            data += i32(2)
        elif special == "packet-1024":
            data += i32(1) + i32(0) + i32(1024) + self.ev_chat(b"x", b"y").ljust(1024, b"\0")
        elif special == "packet-1025":
            data += i32(1) + i32(0) + i32(1025) + b"\0" * 1025
        elif special == "packet-neg":
            data += i32(1) + i32(0) + i32(-1)
        data += i32(0)
        if cut:
            return data[: 6], True
        return data, False

    def send_run(self, client, extra=b""):
        """A run of the client's waiting events, then extra (a reply)."""
        events, client.pending = client.pending, []
        data, cut = self.run_bytes(events)
        client.send(data if cut else data + extra)
        if cut:
            client.close()

    def event_to(self, member, ev):
        if getattr(member, "fake", False):
            return
        member.pending.append(ev)

    def event_to_room(self, room, ev, but=None):
        for m in room.members:
            if m is not but:
                self.event_to(m, ev)

    def pusher(self):
        while True:
            time.sleep(0.03)
            now = time.monotonic()
            with self.lock:
                for c in list(self.clients):
                    if (c.pending and c.room is not None and not c.busy and not c.in_game
                            and now - c.last >= PUSH_QUIET):
                        self.send_run(c)

    # --- Reading ---
    def read_exact(self, client, n):
        data = b""
        while len(data) < n:
            piece = client.conn.recv(n - len(data))
            if not piece:
                raise EOFError
            data += piece
        return data

    def read_i32(self, client):
        return struct.unpack("<i", self.read_exact(client, 4))[0]

    # --- One connection ---
    def serve(self, conn):
        client = Client(self, conn)
        with self.lock:
            self.clients.append(client)
        try:
            if self.handshake(client):
                while not client.closed:
                    self.request(client)
        except (EOFError, OSError):
            pass
        finally:
            with self.lock:
                self.leave_room(client)
                if client in self.clients:
                    self.clients.remove(client)
            client.close()
            self.report("closed")

    def handshake(self, client):
        version = self.read_i32(client)
        self.report("hello %d" % version)
        if self.take_mode("close-version"):
            return False
        if version != self.version or self.take_mode("version-refused"):
            client.send(i32(0))
            while self.read_exact(client, 1):
                pass
        client.send(i32(1))
        record = self.read_exact(client, 18)
        key = (cstr(record[:9]).decode("latin-1"), cstr(record[9:]).decode("latin-1"))
        if self.take_mode("close-login"):
            return False
        if key not in self.handles or self.take_mode("login-refused"):
            self.report("login refused")
            client.send(i32(0))
            while self.read_exact(client, 1):
                pass
        self.report("login ok")
        client.send(i32(1))
        with self.lock:
            self.next_id += 1
            client.id = self.next_id
        handle = self.handles[key]
        if self.take_mode("close-handle"):
            return False
        while not handle:
            client.send(i32(1))
            name = cstr(self.read_exact(client, 17))
            with self.lock:
                if name and len(name) <= 16 and name not in self.taken:
                    handle = name
                    self.taken.add(handle)
                    self.handles[key] = handle
                    self.report("handle %s" % name.decode("cp932", "replace"))
        client.handle = handle if isinstance(handle, bytes) else sj(handle)
        client.send(i32(0))
        return True

    def request(self, client):
        kind = self.read_i32(client)
        size = self.read_i32(client)
        with self.lock:
            client.busy = True
        try:
            self.report("request %d" % kind)
            if kind in REQUEST_SIZES and size != REQUEST_SIZES[kind] or size < 0 or size > 900 or \
                    kind == 7 and size > 129 or kind > 11:
                self.report("bad request %d %d" % (kind, size))
                client.close()
                return
            payload = self.read_exact(client, size) if size else b""
            if self.take_mode("close-request"):
                client.close()
                return
            if self.mode in ("silent", "silent-%d" % kind):
                return
            if self.mode == "stall-%d" % kind:
                client.send(i32(1))
                return
            if self.mode == "late-%d" % kind:
                time.sleep(LATE)
            with self.lock:
                self.answer(client, kind, payload)
        finally:
            with self.lock:
                client.busy = False
                client.last = time.monotonic()

    def reply(self, client, body):
        self.send_run(client, body)

    def answer(self, client, kind, payload):
        if kind == 0:
            if self.mode != "no-logout-close":
                client.close()
        elif kind == 1:
            total = {"rooms-neg": -5, "rooms-huge": 2 ** 31 - 1}.get(self.mode, len(self.rooms))
            self.reply(client, i32(total))
        elif kind == 2:
            self.reply(client, self.room_record(struct.unpack("<i", payload)[0]))
        elif kind == 3:
            self.enter(client, struct.unpack("<i", payload[:4])[0], cstr(payload[4:]))
        elif kind == 4:
            self.leave_room(client)
        elif kind == 5:
            self.reply(client, self.title_reply(client))
        elif kind == 6:
            self.reply(client, self.member_reply(client))
        elif kind == 7:
            room = client.room
            if room is not None:
                line = cstr(payload)
                self.report("chat %s" % line.decode("cp932", "replace"))
                self.event_to_room(room, self.chat_event(client.handle, line))
                fake = next((m for m in room.members if getattr(m, "fake", False)), None)
                if fake:
                    self.event_to_room(room, self.ev_chat(fake.handle, sj("こんにちは")))
        elif kind == 8:
            self.start(client, cstr(payload))
        elif kind == 9:
            self.accept(client)
        elif kind == 10:
            room = client.room
            if room is not None and room.start:
                room.start = None
                self.event_to_room(room, i32(5) + client.handle + b"\0", but=client)
        elif kind == 11:
            client.in_game = False
            self.report("gameend")

    def chat_event(self, handle, line):
        mode = self.take_mode("event-long-handle", "event-long-line", "event-unterminated", "event-short")
        if mode == "event-long-handle":
            return self.ev_chat(b"h" * 17, line)
        if mode == "event-long-line":
            return self.ev_chat(handle, b"l" * 129)
        if mode == "event-unterminated":
            return i32(0) + handle + b"\0" + line
        if mode == "event-short":
            return b"\0\0\0"
        return self.ev_chat(handle, line)

    def room_record(self, number):
        mode = self.take_mode("record-2249", "record-neg", "record-nonul", "record-short")
        if mode == "record-2249":
            return i32(2249) + b"x" * 2249
        if mode == "record-neg":
            return i32(-1)
        if mode == "record-nonul":
            return i32(40) + b"x" * 40
        if mode == "record-short":
            return i32(6) + b"t\0\0\0\0\0"
        room = self.rooms[number] if 0 <= number < len(self.rooms) else Room(number)
        names = [m.handle for m in room.members] + [b""] * (4 - len(room.members))
        body = room.title + b"\0" + b"".join(n + b"\0" for n in names) + i32(room.closed)
        return i32(len(body)) + body

    def title_reply(self, client):
        mode = self.take_mode("title-34", "title-nonul", "title-empty")
        if mode == "title-34":
            return i32(34) + b"t" * 34
        if mode == "title-nonul":
            return i32(4) + b"abcd"
        if mode == "title-empty":
            return i32(1) + b"\0"
        title = client.room.title if client.room is not None else b""
        return i32(len(title) + 1) + title + b"\0"

    def member_reply(self, client):
        mode = self.take_mode("members-85", "members-long", "members-dup")
        if mode == "members-85":
            return i32(85) + b"\0" * 85
        members = list(client.room.members) if client.room is not None else []
        entries = [(m.id, m.handle) for m in members]
        if mode == "members-long":
            entries.append((7777, b"L" * 20))
        if mode == "members-dup" and entries:
            entries.append(entries[0])
        body = b""
        for member_id, handle in entries[:4]:
            body += i32(member_id) + handle[:20] + b"\0"
        body += (i32(0) + b"\0") * (4 - min(4, len(entries)))
        return i32(len(body)) + body

    def enter(self, client, number, title):
        if not 0 <= number < len(self.rooms):
            self.reply(client, i32(0))
            return
        room = self.rooms[number]
        if room.closed or len(room.members) >= 4 or client.room is not None:
            self.reply(client, i32(0))
            return
        if not room.members and not room.title:
            room.title = title
        if not room.title:
            self.reply(client, i32(0))
            return
        self.event_to_room(room, i32(1) + i32(client.id) + client.handle + b"\0")
        room.members.append(client)
        client.room = room
        self.reply(client, i32(1))

    def leave_room(self, client):
        room = client.room
        if room is None:
            return
        if client in room.members:
            room.members.remove(client)
        client.room = None
        client.in_game = False
        client.pending = []
        room.start = None
        self.event_to_room(room, i32(2) + i32(client.id) + client.handle + b"\0")
        if not room.members:
            room.title = b""

    def start(self, client, url):
        room = client.room
        if room is None or len(room.members) < 4 or room.start is not None:
            self.reply(client, i32(0))
            return
        room.start = {"by": client, "accepted": {m for m in room.members if getattr(m, "fake", False)}}
        self.reply(client, i32(1))
        self.report("start %d" % room.number)
        mode = self.take_mode("addr-zero", "addr-neg", "addr-huge", "addr-no-begin", "addr-garbage")
        if mode == "addr-garbage":
            url = b"x-directplay:/garbage;;;=%%%"
        total = len(url) + 1
        pieces = [url[i:i + self.piece] for i in range(0, len(url), self.piece)] or [b""]
        first = {"addr-zero": 0, "addr-neg": -1, "addr-huge": 2 ** 31 - 1}.get(mode, total)
        events = [] if mode == "addr-no-begin" else [i32(6) + i32(first) + pieces[0] + b"\0"]
        events += [i32(7) + p + b"\0" for p in pieces[1:]]
        events.append(i32(3) + client.handle + b"\0")
        self.report("address %d bytes in %d pieces" % (total, len(pieces)))
        for ev in events:
            self.event_to_room(room, ev, but=client)
        self.check_started(room)

    def accept(self, client):
        room = client.room
        if room is None or room.start is None:
            return
        room.start["accepted"].add(client)
        self.check_started(room)

    def check_started(self, room):
        start = room.start
        if start is None:
            return
        if all(m is start["by"] or m in start["accepted"] for m in room.members):
            room.start = None
            self.report("gamestart %d" % room.number)
            for m in room.members:
                if getattr(m, "fake", False):
                    continue
                # Event 4 at once (its reader is running), then nothing until request 11.
                m.pending.append(i32(4) + m.handle + b"\0")
                self.send_run(m)
                m.in_game = True


def main():
    control_port = int(sys.argv[1])
    address = sys.argv[2]
    version = int(sys.argv[3]) if len(sys.argv) > 3 else 100
    piece = int(sys.argv[4]) if len(sys.argv) > 4 else PIECE
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((address, LOBBY_PORT))
    listener.listen(8)
    control = socket.create_connection(("127.0.0.1", control_port)) if control_port else None
    server = Server(control, address, version)
    server.piece = max(1, piece)
    threading.Thread(target=server.pusher, daemon=True).start()

    def accept_loop():
        while True:
            conn, _ = listener.accept()
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            threading.Thread(target=server.serve, args=(conn,), daemon=True).start()

    threading.Thread(target=accept_loop, daemon=True).start()
    server.report("ready")
    if control is None:
        time.sleep(LIFETIME)
        return
    watcher = threading.Thread(target=server.control_loop, daemon=True)
    watcher.start()
    watcher.join(LIFETIME)


if __name__ == "__main__":
    main()
