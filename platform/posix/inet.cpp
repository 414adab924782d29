// HTTP and FTP on libcurl, shaped as session / connection / stream handles. Every transfer runs
// on a multi handle polled in short slices, so a cancel from another thread ends it promptly.
#include "platform/inet.h"

#include <curl/curl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace pf {

namespace {

// Entry points check this tag before they use a handle, because all three kinds share one record
// type and one pointer type.
enum class Kind { Session, Connection, Stream };

// Kept per thread, so a failure on one thread does not overwrite the text another is about to
// read. A later success does not clear it.
thread_local std::string t_last_error;

void SetError(const std::string& text) {
    t_last_error = text;
}

}  // namespace

// Streams and connections hold a plain pointer to their session, so the session must be closed
// last.
struct InetRec {
    Kind kind = Kind::Session;
    InetRec* session = nullptr;  // the session this handle belongs to (itself for a session)
    // Session.
    std::string agent;
    // Atomic because InetCancel may set it while another thread is inside Drive. Nothing resets
    // it, so once set, later transfers of the session end at once too.
    std::atomic<bool> cancelled{false};
    // Connection.
    std::string host;
    uint16_t port = 0;
    std::string user, password;
    InetService service = INET_SERVICE_HTTP;
    // Stream.
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    std::string data;  // received and not yet read
    // Index of the first unread byte in data; it stays at or below data.size().
    size_t read_pos = 0;
    bool done = false;
    CURLcode result = CURLE_OK;
    // Zero means no cap, which is how FTP streams run.
    uint64_t limit = 0;  // HTTP: keep at most this many bytes
    bool limit_hit = false;
};

namespace {

// libcurl's global set-up has to come before its other calls. InetOpen is the one caller, and that
// is enough because connections and streams need a session first.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Returning a count other than n makes libcurl stop with CURLE_WRITE_ERROR; limit_hit lets HttpGet
// tell that wanted stop from a real failure. With limit 10, 8 bytes held and 5 arriving, room is
// 2: two bytes are kept and the transfer ends. A body of exactly 10 bytes finishes normally.
size_t OnData(char* ptr, size_t size, size_t count, void* user) {
    InetRec* s = static_cast<InetRec*>(user);
    size_t n = size * count;
    if (s->limit) {
        uint64_t room = s->limit > s->data.size() ? s->limit - s->data.size() : 0;
        if (n > room) {
            s->data.append(ptr, static_cast<size_t>(room));
            s->limit_hit = true;
            return 0;  // ends the transfer: the rest is not wanted
        }
    }
    s->data.append(ptr, n);
    return n;
}

// A non-zero result makes libcurl abort with CURLE_ABORTED_BY_CALLBACK, the same code Drive sets
// itself, so both ways of cancelling read alike in ErrorText.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    InetRec* s = static_cast<InetRec*>(user);
    return s->session->cancelled.load() ? 1 : 0;
}

std::string UrlFor(const InetRec* c, const char* path) {
    std::string url = c->service == INET_SERVICE_FTP ? "ftp://" : "http://";
    url += c->host;
    url += ':';
    url += std::to_string(c->port);
    if (c->service == INET_SERVICE_FTP) {
        // "ftp://host/a/b" names a/b in the login folder; an absolute path needs "%2F".
        url += '/';
        if (path[0] == '/') {
            url += "%2F";
            ++path;
        }
    } else if (path[0] != '/') {
        url += '/';
    }
    url += path;
    return url;
}

InetRec* NewStream(InetRec* c, const char* path) {
    InetRec* s = new InetRec;
    s->kind = Kind::Stream;
    s->session = c->session;
    s->easy = curl_easy_init();
    s->multi = curl_multi_init();
    // Either handle may have failed alone, so the one that exists is released before the record
    // goes.
    if (!s->easy || !s->multi) {
        if (s->easy) curl_easy_cleanup(s->easy);
        if (s->multi) curl_multi_cleanup(s->multi);
        delete s;
        SetError("out of memory");
        return nullptr;
    }
    CURL* e = s->easy;
    std::string url = UrlFor(c, path);
    // libcurl copies string options, so the local url may go out of scope.
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, c->service == INET_SERVICE_FTP ? "ftp" : "http");
    // A redirect is not followed; HttpGet then sees its 3xx status and fails.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for timeouts, which would be unsuitable with transfers on
    // several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_NOPROXY, "*");  // a direct connection
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
    // Together with the next line: a transfer slower than 1 byte per second for 30 seconds is
    // given up.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, 30L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, s);
    // Progress is off by default in libcurl, and OnProgress would not be called without this.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, s);
    if (!c->user.empty()) {
        curl_easy_setopt(e, CURLOPT_USERNAME, c->user.c_str());
        curl_easy_setopt(e, CURLOPT_PASSWORD, c->password.c_str());
    }
    if (c->service == INET_SERVICE_FTP) {
        curl_easy_setopt(e, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
        curl_easy_setopt(e, CURLOPT_TRANSFERTEXT, 0L);  // image mode
    } else {
        curl_easy_setopt(e, CURLOPT_USERAGENT, c->session->agent.c_str());
        if (!c->user.empty()) curl_easy_setopt(e, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_ANY));
    }
    return s;
}

void FreeStream(InetRec* s) {
    // The easy handle must leave the multi handle before either is cleaned up.
    if (s->multi && s->easy) curl_multi_remove_handle(s->multi, s->easy);
    if (s->easy) curl_easy_cleanup(s->easy);
    if (s->multi) curl_multi_cleanup(s->multi);
    delete s;
}

// Runs the transfer until it is done or data has arrived (when stop_on_data is set).
void Drive(InetRec* s, bool stop_on_data) {
    while (!s->done) {
        // Checked on each turn, so a cancel is noticed even when libcurl makes no progress
        // callback.
        if (s->session->cancelled.load()) {
            s->done = true;
            s->result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        int running = 0;
        if (curl_multi_perform(s->multi, &running) != CURLM_OK) {
            s->done = true;
            s->result = CURLE_FAILED_INIT;
            break;
        }
        int left = 0;
        // The transfer's own result comes through this queue; curl_multi_perform's return value
        // covers the multi handle alone.
        while (CURLMsg* m = curl_multi_info_read(s->multi, &left)) {
            if (m->msg == CURLMSG_DONE) {
                s->done = true;
                s->result = m->data.result;
            }
        }
        // Tested before the poll, so data already received is handed over without another wait.
        if (s->done || (stop_on_data && s->data.size() > s->read_pos)) break;
        // Returns early on socket activity; otherwise 50 ms bounds how long a cancel goes unseen
        // here.
        curl_multi_poll(s->multi, nullptr, 0, 50, nullptr);
    }
}

void StartStream(InetRec* s) {
    curl_multi_add_handle(s->multi, s->easy);
}

std::string ErrorText(CURLcode rc) {
    if (rc == CURLE_ABORTED_BY_CALLBACK) return "cancelled";
    return curl_easy_strerror(rc);
}

}  // namespace

Inet InetOpen(const char* agent) {
    GlobalInit();
    InetRec* h = new InetRec;
    h->kind = Kind::Session;
    h->session = h;
    h->agent = agent ? agent : "";
    return h;
}

Inet InetConnect(Inet session, const char* host, uint16_t port, const char* user, const char* password,
                 InetService service) {
    if (!session || session->kind != Kind::Session || !host || !*host) {
        SetError("bad handle or host");
        return nullptr;
    }
    InetRec* c = new InetRec;
    c->kind = Kind::Connection;
    c->session = session;
    c->host = host;
    c->port = port;
    c->user = user ? user : "";
    c->password = password ? password : "";
    c->service = service;
    return c;
}

Inet HttpGet(Inet connection, const char* path, uint32_t max_bytes) {
    if (!connection || connection->kind != Kind::Connection || connection->service != INET_SERVICE_HTTP ||
        !path) {
        SetError("bad handle");
        return nullptr;
    }
    InetRec* s = NewStream(connection, path);
    if (!s) return nullptr;
    // A limit of 0 would switch the cap off in OnData, so a request for 0 bytes becomes a cap of
    // 1.
    s->limit = max_bytes ? max_bytes : 1;
    StartStream(s);
    Drive(s, false);
    long status = 0;
    curl_easy_getinfo(s->easy, CURLINFO_RESPONSE_CODE, &status);
    // Stopping at the cap counts as success, but the status must be exactly 200 in either case.
    bool ok = (s->result == CURLE_OK || (s->result == CURLE_WRITE_ERROR && s->limit_hit)) && status == 200;
    if (!ok) {
        SetError(s->result != CURLE_OK ? ErrorText(s->result) : "HTTP status " + std::to_string(status));
        FreeStream(s);
        return nullptr;
    }
    // Clears the write error left by a capped body, so InetCompleted can report true once the kept
    // bytes are read.
    s->result = CURLE_OK;
    return s;
}

bool FtpFindFile(Inet connection, const char* path, uint64_t* size) {
    if (size) *size = 0;
    if (!connection || connection->kind != Kind::Connection || connection->service != INET_SERVICE_FTP ||
        !path) {
        SetError("bad handle");
        return false;
    }
    InetRec* s = NewStream(connection, path);
    if (!s) return false;
    // Asks about the file without transferring its contents.
    curl_easy_setopt(s->easy, CURLOPT_NOBODY, 1L);
    StartStream(s);
    Drive(s, false);
    bool ok = s->result == CURLE_OK;
    if (ok) {
        curl_off_t len = -1;
        curl_easy_getinfo(s->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
        // An unknown length is reported as -1 and leaves *size at 0, so true with size 0 can mean
        // either an empty file or an unknown size.
        if (size && len > 0) *size = static_cast<uint64_t>(len);
    } else {
        SetError(ErrorText(s->result));
    }
    FreeStream(s);
    return ok;
}

Inet FtpOpenFileForRead(Inet connection, const char* path) {
    if (!connection || connection->kind != Kind::Connection || connection->service != INET_SERVICE_FTP ||
        !path) {
        SetError("bad handle");
        return nullptr;
    }
    InetRec* s = NewStream(connection, path);
    if (!s) return nullptr;
    StartStream(s);
    // Wait for the first data (or the end), so a missing file fails here rather than in a read.
    Drive(s, true);
    // An empty file ends with CURLE_OK and still yields a handle. If some data came before an
    // error, the handle is returned too, and InetCompleted stays false.
    if (s->done && s->result != CURLE_OK && s->data.empty()) {
        SetError(ErrorText(s->result));
        FreeStream(s);
        return nullptr;
    }
    return s;
}

// True with *got at 0 means no more data, whether the file ended or the transfer broke off;
// InetCompleted tells the two apart. With 10 bytes held and size 4, calls return 4, 4 and 2 before
// more is fetched.
bool InetRead(Inet s, void* buffer, uint32_t size, uint32_t* got) {
    if (got) *got = 0;
    if (!s || s->kind != Kind::Stream || !got) {
        SetError("bad handle");
        return false;
    }
    // Dropping consumed bytes before fetching more keeps the buffer from growing to the size of
    // the whole file.
    if (s->data.size() == s->read_pos) {
        s->data.clear();
        s->read_pos = 0;
        Drive(s, true);
    }
    size_t avail = s->data.size() - s->read_pos;
    size_t n = avail < size ? avail : size;
    if (n) {
        std::memcpy(buffer, s->data.data() + s->read_pos, n);
        s->read_pos += n;
    }
    *got = static_cast<uint32_t>(n);
    return true;
}

bool InetCompleted(Inet s) {
    return s && s->kind == Kind::Stream && s->done && s->result == CURLE_OK && s->read_pos == s->data.size();
}

void InetClose(Inet h) {
    if (!h) return;
    if (h->kind == Kind::Stream) {
        FreeStream(h);
    } else {
        delete h;
    }
}

// Goes through the session pointer, so a connection or stream handle also cancels its whole
// session.
void InetCancel(Inet session) {
    if (session && session->session) session->session->cancelled.store(true);
}

std::string InetLastError() {
    return t_last_error;
}

bool MakePrivateDirectory(const std::string& path) {
    if (path.empty()) return false;
    // An existing entry is accepted for now; the checks below decide whether it will do.
    if (mkdir(path.c_str(), S_IRWXU) != 0 && errno != EEXIST) return false;
    struct stat st {};
    // lstat does not follow a symbolic link, so a link at this path fails the directory test even
    // if it points to a directory.
    if (lstat(path.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
    // Mode 0755 leaves 055 under the mask and is narrowed to 0700; 0700 leaves 0 and is not
    // touched.
    if ((st.st_mode & 077) != 0 && chmod(path.c_str(), S_IRWXU) != 0) return false;
    return true;
}

}  // namespace pf
