"""A server on 127.0.0.1 that never lets a request end, for the quit tests and the feed bench.

    hanging_server.py <shape> <port file> <request log>

shape: "silent" takes each request and never answers; "trickle" answers 200 with a long body
sent one byte a second; "unaccepting" listens but never accepts (its queue is kept full, so
a client's connect waits). Writes its port to <port file> once it listens, and one line per
request it reads, "<ms since the epoch> <path>", to <request log>. Runs until killed.
"""
import socket
import sys
import threading
import time

shape, port_file, log_path = sys.argv[1], sys.argv[2], sys.argv[3]
log_lock = threading.Lock()


def note(path):
    with log_lock, open(log_path, 'a', encoding='utf-8') as log:
        log.write('%d %s\n' % (time.time() * 1000, path))


def serve(connection):
    with connection:
        request = b''
        while b'\r\n\r\n' not in request and len(request) < 65536:
            data = connection.recv(4096)
            if not data:
                return
            request += data
        words = request.split(b' ', 2)
        note(words[1].decode('latin-1') if len(words) > 1 else '-')
        try:
            if shape == 'trickle':
                connection.sendall(b'HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n')
                for _ in range(100000):
                    connection.sendall(b'x')
                    time.sleep(1)
            else:
                while connection.recv(4096):
                    pass
        except OSError:
            pass


listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(('127.0.0.1', 0))
if shape == 'unaccepting':
    # A backlog of 0 queues one connection; with it taken, the kernel drops every later
    # handshake and the client's connect waits.
    listener.listen(0)
    filler = socket.create_connection(listener.getsockname())
else:
    listener.listen(64)
with open(port_file, 'w', encoding='utf-8') as f:
    f.write('%d\n' % listener.getsockname()[1])
while True:
    if shape == 'unaccepting':
        time.sleep(3600)
        continue
    connection, _ = listener.accept()
    threading.Thread(target=serve, args=(connection,), daemon=True).start()
