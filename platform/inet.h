// The internet library's shape, as the updater uses it: a session handle, a connection to one
// host as an HTTP or FTP service, a GET request or an FTP file opened for reading, reads of a
// block at a time, and close. Built on libcurl.
//
// Credentials given to a connection are sent only to that connection's host and never appear
// in an error text or a trace. Redirects are not followed. Every blocking call of a session
// returns early (as a failure, or a read of nothing) once InetCancel was called on it, from any
// thread.
#pragma once

#include <cstdint>
#include <string>

namespace pf {

struct InetRec;
using Inet = InetRec*;

enum InetService : int { INET_SERVICE_FTP = 1, INET_SERVICE_HTTP = 3 };
enum : uint16_t { INET_PORT_FTP = 21, INET_PORT_HTTP = 80 };

// A session (direct connection, no proxy); agent is the user-agent text of HTTP requests.
Inet InetOpen(const char* agent);
// A connection handle: host name or dotted address, the port, the login (null or empty user:
// none; FTP then logs in anonymously). Nothing is sent yet.
Inet InetConnect(Inet session, const char* host, uint16_t port, const char* user, const char* password,
                 InetService service);
// Sends a GET for path ("/updater/x/Version.txt") and receives the answer; null unless the
// server answered 200. At most max_bytes of the body are kept (the rest is not fetched).
Inet HttpGet(Inet connection, const char* path, uint32_t max_bytes);
// Asks the FTP server for a file; true when it exists, with the size the server reported
// (0 when it reported none). The path is relative to the login folder unless it begins with '/'.
bool FtpFindFile(Inet connection, const char* path, uint64_t* size);
// Opens an FTP file for reading in image mode (bytes as they are).
Inet FtpOpenFileForRead(Inet connection, const char* path);
// Reads up to size bytes; *got 0 means the end (or a drop of the connection, or a cancel).
// Returns false on an error before anything was read.
bool InetRead(Inet stream, void* buffer, uint32_t size, uint32_t* got);
// True when the stream ended because the server finished it (not by a drop or a cancel).
bool InetCompleted(Inet stream);
void InetClose(Inet h);  // any handle; streams and connections before their session
void InetCancel(Inet session);
// The last error of this thread as a short text (no credentials in it).
std::string InetLastError();

// Makes a folder for downloads that only its owner can enter (rwx------), or checks one made
// before: false when the path is a link, not a folder, or not ours.
bool MakePrivateDirectory(const std::string& path);

}  // namespace pf
