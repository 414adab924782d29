# The update service on loopback for the updater's tests: HTTP serves <root>/www, FTP serves
# <root>/ftp to the user "patch". Files under a folder named "drop" are cut off halfway by a
# dropped data connection; files under "slow" come at about 80 KB/s. A third port accepts and stays silent. The ports go to <portfile>.
import functools, logging, os, sys, threading, time
from http.server import ThreadingHTTPServer, SimpleHTTPRequestHandler
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

root, portfile = sys.argv[1], sys.argv[2]
logging.basicConfig(level=logging.CRITICAL)
logging.getLogger("pyftpdlib").setLevel(logging.CRITICAL)

class QuietHttp(SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

class Dropped(Exception):
    pass

class HalfFile:
    def __init__(self, f):
        self.f = f
        self.name = f.name
        self.left = os.fstat(f.fileno()).st_size // 2
    def read(self, n):
        if self.left <= 0:
            raise Dropped("connection dropped")
        data = self.f.read(min(n, self.left))
        self.left -= len(data)
        return data
    def seek(self, *a):
        return self.f.seek(*a)
    def close(self):
        self.f.close()
    @property
    def closed(self):
        return self.f.closed

class SlowFile:
    def __init__(self, f):
        self.f = f
        self.name = f.name
    def read(self, n):
        time.sleep(0.05)
        return self.f.read(min(n, 4096))
    def seek(self, *a):
        return self.f.seek(*a)
    def close(self):
        self.f.close()
    @property
    def closed(self):
        return self.f.closed

class TestFS(AbstractedFS):
    def open(self, filename, mode):
        f = super().open(filename, mode)
        path = filename.replace(os.sep, "/")
        if "/drop/" in path:
            return HalfFile(f)
        if "/slow/" in path:
            return SlowFile(f)
        return f

class Handler(FTPHandler):
    use_sendfile = False
    abstracted_fs = TestFS

auth = DummyAuthorizer()
auth.add_user("patch", "s3cret", os.path.join(root, "ftp"), perm="elr")
Handler.authorizer = auth
Handler.banner = "test"
Handler.auth_failed_timeout = 0.05  # a refused login answers at once
ftp = FTPServer(("127.0.0.1", 0), Handler)
http = ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(QuietHttp, directory=os.path.join(root, "www")))
threading.Thread(target=http.serve_forever, daemon=True).start()
# A port that takes connections and never says a word: a server search that hangs.
import socket
silent = socket.socket()
silent.bind(("127.0.0.1", 0))
silent.listen(16)
tmp = portfile + ".tmp"
with open(tmp, "w") as f:
    f.write("%d %d %d\n" % (http.server_address[1], ftp.address[1], silent.getsockname()[1]))
os.rename(tmp, portfile)
ftp.serve_forever()
