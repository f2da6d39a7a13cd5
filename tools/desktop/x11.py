# SPDX-License-Identifier: GPL-3.0-or-later
"""The private X server (Xvfb) and what is done to its windows without a
window manager: find them by title, close, move, read their place, picture them.
Through libX11 directly (ctypes), so no X tool needs to be installed."""

import ctypes
import ctypes.util
import os
import random
import struct
import zlib

_ALL_PLANES = 0xFFFFFFFF
_Z_PIXMAP = 2


class XError(RuntimeError):
    pass


def start_xvfb(processes, size, depth=24):
    """Starts Xvfb on a display number of its own; returns ":N".

    Lock files in /tmp are not always kept, so a number counts as free only
    with neither a lock nor a socket, and a server that fails to start is tried
    again on another number. -noreset: otherwise the server resets whenever its
    last client leaves (the accessibility bus launcher's brief visit, one
    benchmark run's program), refusing whoever connects at that moment."""
    rng = random.Random()
    for _ in range(30):
        number = rng.randint(100, 9999)
        if os.path.exists("/tmp/.X%d-lock" % number) or os.path.exists("/tmp/.X11-unix/X%d" % number):
            continue
        rfd, wfd = os.pipe()
        xvfb = processes.spawn("Xvfb", ["Xvfb", ":%d" % number, "-displayfd", str(wfd), "-nolisten", "tcp",
                                        "-noreset", "-screen", "0", "%dx%dx%d" % (size[0], size[1], depth)],
                               pass_fds=(wfd,))
        os.close(wfd)
        with os.fdopen(rfd, "rb") as pipe:
            ready = pipe.readline().strip()  # written once the server accepts clients
        if ready == str(number).encode() and xvfb.poll() is None:
            return ":%d" % number
        processes.end(xvfb)
    raise XError("Xvfb no arrancó:\n" + processes.logs())


class _Attributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class _Image(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


_xlib = None


def _lib():
    global _xlib
    if _xlib is not None:
        return _xlib
    x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
    ulong, vp, c_int = ctypes.c_ulong, ctypes.c_void_p, ctypes.c_int
    x.XOpenDisplay.restype = vp
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ulong
    x.XDefaultRootWindow.argtypes = [vp]
    x.XInternAtom.restype = ulong
    x.XInternAtom.argtypes = [vp, ctypes.c_char_p, c_int]
    x.XQueryTree.argtypes = [vp, ulong, ctypes.POINTER(ulong), ctypes.POINTER(ulong),
                             ctypes.POINTER(ctypes.POINTER(ulong)), ctypes.POINTER(ctypes.c_uint)]
    x.XFetchName.argtypes = [vp, ulong, ctypes.POINTER(ctypes.c_char_p)]
    x.XFree.argtypes = [vp]
    x.XSendEvent.argtypes = [vp, ulong, c_int, ctypes.c_long, vp]
    x.XMoveWindow.argtypes = [vp, ulong, c_int, c_int]
    x.XFlush.argtypes = [vp]
    x.XCloseDisplay.argtypes = [vp]
    x.XGetWindowAttributes.argtypes = [vp, ulong, ctypes.POINTER(_Attributes)]
    x.XTranslateCoordinates.argtypes = [vp, ulong, ulong, c_int, c_int, ctypes.POINTER(c_int),
                                        ctypes.POINTER(c_int), ctypes.POINTER(ulong)]
    x.XGetImage.restype = ctypes.POINTER(_Image)
    x.XGetImage.argtypes = [vp, ulong, c_int, c_int, ctypes.c_uint, ctypes.c_uint, ulong, c_int]
    x.XDestroyImage.argtypes = [ctypes.POINTER(_Image)]
    _xlib = x
    return x


class Display:
    """One connection to an X display, as a context manager."""

    def __init__(self, name):
        self.x = _lib()
        self.dpy = self.x.XOpenDisplay(name.encode())
        if not self.dpy:
            raise XError("no se pudo abrir la pantalla %s" % name)
        self.root = self.x.XDefaultRootWindow(self.dpy)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.x.XFlush(self.dpy)
        self.x.XCloseDisplay(self.dpy)

    def _attributes(self, window):
        attributes = _Attributes()
        if not self.x.XGetWindowAttributes(self.dpy, window, ctypes.byref(attributes)):
            return None
        return attributes

    def windows(self, title):
        """The shown top-level windows with exactly that title, oldest first."""
        x, dpy = self.x, self.dpy
        root_ret, parent_ret = ctypes.c_ulong(), ctypes.c_ulong()
        kids, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        x.XQueryTree(dpy, self.root, ctypes.byref(root_ret), ctypes.byref(parent_ret), ctypes.byref(kids),
                     ctypes.byref(count))
        found = []
        for i in range(count.value):
            got = ctypes.c_char_p()
            if x.XFetchName(dpy, kids[i], ctypes.byref(got)) and got.value is not None:
                attributes = self._attributes(kids[i])
                if got.value.decode("utf-8", "replace") == title and attributes and attributes.map_state == 2:
                    found.append(kids[i])
                x.XFree(got)
        if kids:
            x.XFree(kids)
        return found

    def shown(self):
        """Every shown top-level window, titled or not (popup menus have no
        title, nor an entry in the accessibility tree), bottom first."""
        x, dpy = self.x, self.dpy
        root_ret, parent_ret = ctypes.c_ulong(), ctypes.c_ulong()
        kids, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        x.XQueryTree(dpy, self.root, ctypes.byref(root_ret), ctypes.byref(parent_ret), ctypes.byref(kids),
                     ctypes.byref(count))
        found = [kids[i] for i in range(count.value)
                 if (lambda a: a is not None and a.map_state == 2)(self._attributes(kids[i]))]
        if kids:
            x.XFree(kids)
        return found

    def window(self, title):
        found = self.windows(title)
        if not found:
            raise XError("ninguna ventana X se llama %r" % title)
        return found

    def geometry(self, window):
        """(left, top, width, height) on the screen, in the screen's own pixels."""
        attributes = self._attributes(window)
        left, top, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        self.x.XTranslateCoordinates(self.dpy, window, self.root, 0, 0, ctypes.byref(left), ctypes.byref(top),
                                     ctypes.byref(child))
        return (left.value, top.value, attributes.width, attributes.height)

    def close(self, window):
        """What a window manager does for a close box: WM_DELETE_WINDOW."""
        event = _Event()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = self.x.XInternAtom(self.dpy, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = self.x.XInternAtom(self.dpy, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        self.x.XSendEvent(self.dpy, window, 0, 0, ctypes.byref(event))

    def move(self, window, left, top):
        self.x.XMoveWindow(self.dpy, window, left, top)

    def picture(self, path, rect=None):
        """Saves the screen, or the rectangle (left, top, width, height) of it, as PNG."""
        width, height, raw, stride = self.pixels(rect)
        write_png(path, width, height, raw, stride)
        return path

    def painted(self, window):
        """Whether the window has drawn itself everywhere: no row of it still
        shows the black of a region not yet painted after a map or a move."""
        width, height, raw, stride = self.pixels(self.geometry(window))
        black = bytes(width * 4)
        return not any(raw[y * stride:y * stride + width * 4] == black for y in range(0, height, 4))

    def pixels(self, rect=None):
        """(width, height, bytes, bytes per row) of the screen or a rectangle of it,
        as 32-bit (blue, green, red, unused) pixels."""
        screen = self._attributes(self.root)
        left, top, width, height = rect or (0, 0, screen.width, screen.height)
        # What a window shows is what the screen shows where it is (no compositing here).
        left, top = max(0, left), max(0, top)
        width, height = min(width, screen.width - left), min(height, screen.height - top)
        image = self.x.XGetImage(self.dpy, self.root, left, top, width, height, _ALL_PLANES, _Z_PIXMAP)
        if not image:
            raise XError("no se pudo leer la imagen de la pantalla")
        try:
            img = image.contents
            if img.bits_per_pixel != 32 or img.byte_order != 0:
                raise XError("formato de imagen no previsto (%d bits)" % img.bits_per_pixel)
            raw = ctypes.string_at(img.data, img.bytes_per_line * height)
            stride = img.bytes_per_line
        finally:
            self.x.XDestroyImage(image)
        return width, height, raw, stride


def write_png(path, width, height, bgrx, stride):
    """A PNG of 32-bit little-endian (blue, green, red, unused) pixels."""
    rows = []
    for y in range(height):
        row = bgrx[y * stride:y * stride + width * 4]
        rgb = bytearray(width * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = row[2::4], row[1::4], row[0::4]
        rows.append(b"\0" + bytes(rgb))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) +
           chunk(b"IEND", b""))
    tmp = path + ".part"
    with open(tmp, "wb") as f:
        f.write(png)
    os.replace(tmp, path)
