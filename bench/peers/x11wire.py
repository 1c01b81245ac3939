"""A small X11 client over the server's local socket, standard library only.

The benchmark needs few requests: list the top-level windows with their
titles, states and geometry, read pixels back from the screen, and ask a
window to close. Talking the protocol directly keeps each screen read to one
round trip, so the polling interval stays at a few milliseconds, which a
screenshot program started per frame could not do.
"""

import os
import socket
import struct

# Request codes from the core protocol.
_GET_WINDOW_ATTRIBUTES = 3
_GET_GEOMETRY = 14
_QUERY_TREE = 15
_INTERN_ATOM = 16
_GET_PROPERTY = 20
_SEND_EVENT = 25
_GET_IMAGE = 73

_VIEWABLE = 2
_Z_PIXMAP = 2


class XError(Exception):
    pass


def _pad(n):
    return (4 - n % 4) % 4


def _display_number(display):
    # ":N" or ":N.S"; only local servers are used.
    if not display or not display.startswith(":"):
        raise XError("only local displays are supported: %r" % display)
    return int(display[1:].split(".")[0])


def _cookie(number):
    """The MIT-MAGIC-COOKIE-1 for display NUMBER from XAUTHORITY, if any."""
    path = os.environ.get("XAUTHORITY") or os.path.expanduser("~/.Xauthority")
    try:
        data = open(path, "rb").read()
    except OSError:
        return b"", b""
    pos = 0
    fields = []

    def take():
        nonlocal pos
        (length,) = struct.unpack_from(">H", data, pos)
        value = data[pos + 2:pos + 2 + length]
        pos += 2 + length
        return value

    while pos + 2 <= len(data):
        pos += 2  # family
        address, number_text, name, value = take(), take(), take(), take()
        fields.append((number_text, name, value))
    for number_text, name, value in fields:
        if number_text == str(number).encode() and name == b"MIT-MAGIC-COOKIE-1":
            return name, value
    return b"", b""


class Display:
    def __init__(self, display=None):
        display = display or os.environ.get("DISPLAY", "")
        number = _display_number(display)
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect("/tmp/.X11-unix/X%d" % number)
        name, value = _cookie(number)
        setup = struct.pack("<BxHHHHxx", 0x6C, 11, 0, len(name), len(value))
        setup += name + b"\0" * _pad(len(name)) + value + b"\0" * _pad(len(value))
        self.sock.sendall(setup)
        head = self._recv(8)
        status, _, _, _, extra = struct.unpack("<BBHHH", head)
        body = self._recv(extra * 4)
        if status != 1:
            raise XError("the X server refused the connection: %r" % body)
        vendor_length, = struct.unpack_from("<H", body, 16)
        screens, formats = struct.unpack_from("<BB", body, 20)
        pos = 32 + vendor_length + _pad(vendor_length)
        self.bits_per_pixel = {}
        for _ in range(formats):
            depth, bpp, _scan = struct.unpack_from("<BBB", body, pos)
            self.bits_per_pixel[depth] = bpp
            pos += 8
        (self.root, _cmap, _white, _black, _masks, self.width, self.height) = \
            struct.unpack_from("<IIIIIHH", body, pos)
        self.root_depth = body[pos + 38]
        self._atoms = {}

    def close(self):
        self.sock.close()

    def _recv(self, n):
        chunks = []
        while n > 0:
            chunk = self.sock.recv(min(n, 1 << 22))
            if not chunk:
                raise XError("the X server closed the connection")
            chunks.append(chunk)
            n -= len(chunk)
        return b"".join(chunks)

    def _request(self, data):
        """Sends one request and returns its reply (header and body)."""
        self.sock.sendall(data)
        while True:
            head = self._recv(32)
            kind = head[0]
            if kind == 0:
                raise XError("X error %d for request %d" % (head[1], head[10]))
            if kind == 1:
                (extra,) = struct.unpack_from("<I", head, 4)
                return head + (self._recv(extra * 4) if extra else b"")
            # An event: none is selected, but skip any that arrive.

    def _request_no_reply(self, data):
        self.sock.sendall(data)

    def atom(self, name):
        if name not in self._atoms:
            raw = name.encode()
            data = struct.pack("<BBHHxx", _INTERN_ATOM, 0, 2 + (len(raw) + _pad(len(raw))) // 4,
                               len(raw)) + raw + b"\0" * _pad(len(raw))
            self._atoms[name] = struct.unpack_from("<I", self._request(data), 8)[0]
        return self._atoms[name]

    def children(self, window=None):
        reply = self._request(struct.pack("<BxHI", _QUERY_TREE, 2, window or self.root))
        (count,) = struct.unpack_from("<H", reply, 16)
        return list(struct.unpack_from("<%dI" % count, reply, 32))

    def is_viewable(self, window):
        try:
            reply = self._request(struct.pack("<BxHI", _GET_WINDOW_ATTRIBUTES, 2, window))
        except XError:
            return False  # gone meanwhile
        return reply[26] == _VIEWABLE

    def geometry(self, window):
        """(x, y, width, height) of WINDOW relative to its parent."""
        reply = self._request(struct.pack("<BxHI", _GET_GEOMETRY, 2, window))
        x, y, width, height = struct.unpack_from("<hhHH", reply, 12)
        return x, y, width, height

    def property(self, window, name):
        data = struct.pack("<BBHIIIII", _GET_PROPERTY, 0, 6, window, self.atom(name), 0, 0, 4096)
        try:
            reply = self._request(data)
        except XError:
            return b""
        fmt = reply[1]
        (count,) = struct.unpack_from("<I", reply, 16)
        return reply[32:32 + count * max(fmt, 8) // 8]

    def title(self, window):
        name = self.property(window, "_NET_WM_NAME") or self.property(window, "WM_NAME")
        return name.decode("utf-8", "replace")

    def toplevels(self):
        """Viewable children of the root with their titles: [(window, title)]."""
        result = []
        for window in self.children():
            try:
                if self.is_viewable(window):
                    result.append((window, self.title(window)))
            except XError:
                pass
        return result

    def image(self, x, y, width, height, drawable=None):
        """The pixels of a rectangle of the screen as raw ZPixmap bytes."""
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(self.width, x + width), min(self.height, y + height)
        if x1 <= x0 or y1 <= y0:
            return b""
        data = struct.pack("<BBHIhhHHI", _GET_IMAGE, _Z_PIXMAP, 5, drawable or self.root,
                           x0, y0, x1 - x0, y1 - y0, 0xFFFFFFFF)
        return self._request(data)[32:]

    def delete_window(self, window):
        """Asks WINDOW's client to close it, as a window manager does."""
        protocols = self.atom("WM_PROTOCOLS")
        event = struct.pack("<BBHII5I", 33, 32, 0, window, protocols,
                            self.atom("WM_DELETE_WINDOW"), 0, 0, 0, 0)
        data = struct.pack("<BBHII", _SEND_EVENT, 0, 11, window, 0) + event
        self._request_no_reply(data)
        self.children()  # a round trip, so that the event has been sent


def write_png(path, pixels, width, height):
    """Writes 32-bit ZPixmap PIXELS (blue, green, red, pad) as an RGB PNG."""
    import zlib
    rgb = bytearray(width * height * 3)
    rgb[0::3] = pixels[2::4]
    rgb[1::3] = pixels[1::4]
    rgb[2::3] = pixels[0::4]
    stride = width * 3
    raw = b"".join(b"\0" + bytes(rgb[row * stride:(row + 1) * stride]) for row in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                  chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))
