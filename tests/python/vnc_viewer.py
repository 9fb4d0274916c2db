"""A person at a VNC viewer of an X server with the VNC server built in
(TigerVNC's Xvnc, started by conftest.x_server with `vnc_socket`)."""
import socket
import struct


class VncViewer:
    """An RFB client of Xvnc that sends pointer and key events, which the
    server takes as its own devices' input, no client's request."""

    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX)
        self.sock.connect(path)
        self.sock.recv(12)
        self.sock.sendall(b"RFB 003.008\n")
        types = self.sock.recv(1)[0]
        self.sock.recv(types)
        self.sock.sendall(b"\x01")  # no authentication
        assert self.sock.recv(4) == b"\0\0\0\0"
        self.sock.sendall(b"\x01")  # shared
        init = self.sock.recv(24)
        self.sock.recv(struct.unpack(">I", init[20:24])[0])

    def pointer(self, buttons, x, y):
        self.sock.sendall(struct.pack(">BBHH", 5, buttons, x, y))

    def key(self, keysym, down):
        """A key by its keysym, as a viewer sends it: the server finds it a
        keycode, or gives one that carries nothing the keysym."""
        self.sock.sendall(struct.pack(">BBHI", 4, 1 if down else 0, 0, keysym))

    def tap(self, keysym):
        self.key(keysym, True)
        self.key(keysym, False)

    def close(self):
        self.sock.close()
