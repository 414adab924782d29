// DownloadPatch: the version file, then every newer patch over FTP in a modal progress dialog
// (a search thread finds a server that has the patch, a download thread copies it), a retry
// dialog after a failure, and at the end the patch launcher with one entry per patch.
//
// Downloads go to the private folder "downloads" in the user data folder: each patch arrives as
// "<name>.part", becomes "<name>" (executable by its owner) only when it came whole, and is
// deleted otherwise. The launcher, carried inside this library, is written there as "launcher"
// and started with the full paths of the patches, in order, as its entries.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/inet.h"
#include "platform/process.h"
#include "platform/progress.h"
#include "platform/system.h"
#include "updater/patchlink.h"
#include "updater/updater.h"

extern const unsigned char kLauncherExe[];
extern const size_t kLauncherExeSize;

UpdaterState g_updater;
std::string g_messages[kMessageCount];
bool g_messages_read = false;

namespace {

// Private messages, timer and results of the download dialog.
enum : uint32_t { kMsgStartSearch = 1034, kMsgSearchDone = 1035, kMsgFinished = 1036 };
enum : uint32_t { kBlinkTimer = 101, kBlinkMs = 800 };
enum : int { kResultDownloaded = 1234, kResultRetry = 4321 };
enum : int { kIdProgress = 1000, kIdStatus = 1001, kIdCancel = 2, kIdRetry = 1, kIdGiveUp = 2 };

const pf::DialogItem kProgressItems[] = {
    {kIdStatus, pf::DialogItemKind::Text, ""},
    {kIdProgress, pf::DialogItemKind::Progress, ""},
    {kIdCancel, pf::DialogItemKind::Button, ""},
};
const pf::DialogTemplate kDownloadProgress = {"DOWNLOADPROGRESS", "Norvance Updater", kProgressItems, 3};

// The start server is drawn once per load of the library, from the classic generator.
int g_forced_start = -1;
bool g_start_drawn = false;
int g_start_draw = 0;
uint32_t g_rand_seed = 1;
int MsRand() {
    g_rand_seed = g_rand_seed * 214013u + 2531011u;
    return static_cast<int>((g_rand_seed >> 16) & 0x7FFF);
}

struct DownloadDialog {
    pf::Dialog dlg = nullptr;
    std::atomic<bool> cancel{false};  // the cancel event: polled by both threads
    std::thread search, download;
    pf::Inet session = nullptr;
    pf::Inet ftp_conn = nullptr;  // the server that has the patch, and the file opened on it
    pf::Inet ftp_file = nullptr;
    uint64_t found_size = 0;
    FILE* target = nullptr;
    std::string part_path, final_path;
    bool downloading = false;
    bool blink = false;
    bool finished = false;
    std::string blink_text;
};

void Join(std::thread& t) {
    if (t.joinable()) t.join();
}

void InternalError(DownloadDialog* d, const std::string& text) {
    pf::ShowMessageBox(nullptr, text.c_str(), "Internal Error", pf::MB_OK_ONLY | pf::MB_ICON_HAND);
    pf::PostDialogMessage(d->dlg, kMsgFinished, 0, 0);
}

void ServerSearchThread(DownloadDialog* d) {
    const std::vector<ServerEntry>& servers = g_updater.info.servers;
    const PatchEntry& patch = g_updater.info.patches[g_updater.current];
    int n = static_cast<int>(servers.size());
    if (n > 0) {
        if (!g_start_drawn) {
            g_rand_seed = pf::TimeMs();
            g_start_draw = MsRand();
            g_start_drawn = true;
        }
        int start = g_forced_start >= 0 ? g_forced_start % n : g_start_draw % n;
        while (g_updater.server_attempts < n && !d->cancel.load()) {
            const ServerEntry& s = servers[(start + g_updater.server_attempts) % n];
            ++g_updater.server_attempts;
            std::string host;
            uint16_t port = 0;
            if (!SplitHostPort(s.host, pf::INET_PORT_FTP, &host, &port)) continue;
            // This server's login is used for this server only.
            pf::Inet conn =
                pf::InetConnect(d->session, host.c_str(), port, s.user, s.password, pf::INET_SERVICE_FTP);
            if (!conn) continue;
            std::string path = s.directory;
            if (path.back() != '/') path += '/';
            path += patch.name;
            uint64_t size = 0;
            if (pf::FtpFindFile(conn, path.c_str(), &size)) {
                pf::Inet file = pf::FtpOpenFileForRead(conn, path.c_str());
                if (file) {
                    d->ftp_conn = conn;
                    d->ftp_file = file;
                    d->found_size = size;
                    break;
                }
            }
            pf::InetClose(conn);
        }
    }
    pf::PostDialogMessage(d->dlg, kMsgSearchDone, reinterpret_cast<pf::WParam>(d->ftp_file),
                          static_cast<pf::LParam>(d->found_size));
}

void DownloadThread(DownloadDialog* d) {
    const uint64_t announced = g_updater.info.patches[g_updater.current].size;
    // The patch must be the one announced: a server that reports another size has another file.
    uint64_t size = d->found_size ? d->found_size : announced;
    bool whole = size == announced;
    uint64_t copied = 0;
    char block[1024];
    while (whole && copied < size) {
        uint32_t want = static_cast<uint32_t>(size - copied < sizeof block ? size - copied : sizeof block);
        uint32_t got = 0;
        if (!pf::InetRead(d->ftp_file, block, want, &got) || got == 0) break;
        if (std::fwrite(block, 1, got, d->target) != got) break;
        copied += got;
        pf::SetDialogProgress(d->dlg, kIdProgress, static_cast<int>(copied * 100 / size));
        if (d->cancel.load()) break;
    }
    whole = whole && copied == size && !d->cancel.load();
    if (whole) {
        // More bytes than announced: not the announced file either.
        uint32_t got = 0;
        if (pf::InetRead(d->ftp_file, block, 1, &got) && got) whole = false;
    }
    pf::PostDialogMessage(d->dlg, kMsgFinished, whole ? 1 : 0, 0);
}

void StartSearch(DownloadDialog* d) {
    pf::SetDialogTimer(d->dlg, kBlinkTimer, kBlinkMs);
    d->session = pf::InetOpen("Norvance Updater");
    if (!d->session) return InternalError(d, "Could not open a handle to the internet.");
    if (!pf::MakePrivateDirectory(g_updater.download_dir)) {
        char msg[1200];
        std::snprintf(msg, sizeof msg, "Could not create the directory %.1000s.",
                      g_updater.download_dir.c_str());
        return InternalError(d, msg);
    }
    if (g_updater.info.servers.empty()) return InternalError(d, "Do not have server list.");
    try {
        d->search = std::thread(ServerSearchThread, d);
    } catch (const std::system_error&) {
        return InternalError(d, "Unable to create the search thread.");
    }
}

void SearchDone(DownloadDialog* d, pf::WParam file) {
    pf::KillDialogTimer(d->dlg, kBlinkTimer);
    Join(d->search);
    if (d->cancel.load()) return;  // cancelled while searching: the end is already on its way
    if (!file) return InternalError(d, "Unable to open FTP file.");
    const char* name = g_updater.info.patches[g_updater.current].name;
    d->final_path = g_updater.download_dir + "/" + name;
    d->part_path = d->final_path + ".part";
    pf::DeleteFile(d->part_path);
    d->target = pf::OpenFile(d->part_path, "wb");
    if (!d->target) {
        char msg[1200];
        std::snprintf(msg, sizeof msg, "Unable to create the file %.1000s.", d->part_path.c_str());
        return InternalError(d, msg);
    }
    pf::SetDialogItemText(d->dlg, kIdStatus, g_messages[2].c_str());
    try {
        d->download = std::thread(DownloadThread, d);
    } catch (const std::system_error&) {
        return InternalError(d, "Unable to create the download thread");
    }
    d->downloading = true;
}

void Cancel(DownloadDialog* d) {
    if (d->finished) return;
    d->cancel.store(true);
    // A blocked transfer ends at once on a cancel, so the thread is joined, never killed.
    if (d->session) pf::InetCancel(d->session);
    if (d->downloading) {
        Join(d->download);
    } else {
        pf::KillDialogTimer(d->dlg, kBlinkTimer);
        Join(d->search);
    }
    pf::PostDialogMessage(d->dlg, kMsgFinished, 0, 0);
}

void Finished(DownloadDialog* d, bool downloaded) {
    if (d->finished) return;  // a second report (the thread's after a cancel)
    d->finished = true;
    d->downloading = false;
    pf::KillDialogTimer(d->dlg, kBlinkTimer);
    Join(d->search);
    Join(d->download);
    pf::InetClose(d->ftp_file);
    pf::InetClose(d->ftp_conn);
    d->ftp_file = d->ftp_conn = nullptr;
    if (d->target && std::fclose(d->target) != 0) downloaded = false;
    bool had_target = d->target != nullptr;
    d->target = nullptr;
    pf::InetClose(d->session);
    d->session = nullptr;
    if (downloaded && had_target && pf::RenameFile(d->part_path, d->final_path) &&
        pf::MakeOwnerExecutable(d->final_path)) {
        g_updater.downloaded.push_back(d->final_path);
        pf::EndModalDialog(d->dlg, kResultDownloaded);
        return;
    }
    if (had_target) pf::DeleteFile(d->part_path);
    pf::EndModalDialog(d->dlg, 0);
}

intptr_t DownloadProgressDialogProc(pf::Dialog dlg, uint32_t msg, pf::WParam wp, pf::LParam lp) {
    DownloadDialog* d = static_cast<DownloadDialog*>(pf::DialogUserData(dlg));
    switch (msg) {
        case pf::MSG_INITDIALOG:
            d = reinterpret_cast<DownloadDialog*>(lp);
            d->dlg = dlg;
            pf::SetDialogUserData(dlg, d);
            pf::SetDialogItemText(dlg, kIdCancel, g_messages[6].c_str());
            pf::SetDialogItemText(dlg, kIdStatus, g_messages[1].c_str());
            d->blink_text = "** " + g_messages[1] + " **";
            pf::PostDialogMessage(dlg, kMsgStartSearch, 0, 0);
            return 1;
        case kMsgStartSearch:
            StartSearch(d);
            return 1;
        case pf::MSG_TIMER:
            if (wp == kBlinkTimer) {
                d->blink = !d->blink;
                pf::SetDialogItemText(dlg, kIdStatus,
                                      d->blink ? d->blink_text.c_str() : g_messages[1].c_str());
            }
            return 1;
        case kMsgSearchDone:
            SearchDone(d, wp);
            return 1;
        case pf::MSG_COMMAND:
            if (wp == kIdCancel) Cancel(d);
            return 1;
        case kMsgFinished:
            Finished(d, wp == 1);
            return 1;
    }
    return 0;
}

intptr_t RunDownloadDialog(pf::Window owner) {
    DownloadDialog d;
    intptr_t r = pf::RunModalDialog(owner, kDownloadProgress, DownloadProgressDialogProc,
                                    reinterpret_cast<pf::LParam>(&d));
    // An error before the end (the dialog ended another way) still lets go of everything.
    if (!d.finished) {
        d.cancel.store(true);
        if (d.session) pf::InetCancel(d.session);
        Join(d.search);
        Join(d.download);
        pf::InetClose(d.ftp_file);
        pf::InetClose(d.ftp_conn);
        if (d.target) {
            std::fclose(d.target);
            pf::DeleteFile(d.part_path);
        }
        pf::InetClose(d.session);
    }
    return r;
}

int TryAgainDialog(pf::Window owner) {
    int pressed = pf::RunQuestionDialog(owner, "TRYAGAIN", g_messages[3].c_str(), kIdRetry,
                                        g_messages[7].c_str(), kIdGiveUp, g_messages[8].c_str());
    return pressed == kIdRetry ? kResultRetry : 0;
}

pf::LResult UpdateWindowProc(pf::Window w, uint32_t msg, pf::WParam wp, pf::LParam lp) {
    return pf::DefaultProc(w, msg, wp, lp);
}

pf::Window CreateUpdateWindow() {
    pf::WindowClass cls;
    cls.name = "Update Window";
    cls.proc = UpdateWindowProc;
    pf::RegisterWindowClass(cls);
    pf::Window w = pf::CreateMainWindow("Update Window", "Update Window", pf::STYLE_POPUP | pf::STYLE_VISIBLE,
                                        0, 0, pf::ScreenWidth(), pf::ScreenHeight());
    if (w) pf::ShowMainWindow(w, 1);
    return w;
}

// A path that goes into a launcher entry must not be able to end the entry or start another.
bool IsSafeEntryPath(const std::string& path) {
    if (path.find('"') != std::string::npos) return false;
    for (size_t i = 0; i + 1 < path.size(); ++i)
        if ((path[i] == ' ' || path[i] == '\t') && path[i + 1] == '/') return false;
    return true;
}

}  // namespace

void SetStartServerForTest(int server) {
    g_forced_start = server;
}

int32_t StartPatchLauncher() {
    if (kLauncherExeSize == 0) return 0;
    std::string path = g_updater.download_dir + "/launcher";
    if (!IsSafeEntryPath(g_updater.download_dir)) return 0;
    pf::DeleteFile(path);
    FILE* f = pf::OpenFile(path, "wb");
    if (!f) return 0;
    bool ok = std::fwrite(kLauncherExe, 1, kLauncherExeSize, f) == kLauncherExeSize;
    if (std::fclose(f) != 0) ok = false;
    if (!ok || !pf::MakeOwnerExecutable(path)) {
        pf::DeleteFile(path);
        return 0;
    }
    std::vector<std::string> args;
    const std::vector<std::string>& done = g_updater.downloaded;
    for (size_t i = 0; i < done.size(); ++i) {
        if (!IsSafeEntryPath(done[i])) return 0;
        args.push_back("/" + std::to_string(i) + ":\"" + done[i] + "\"");
        args.push_back(i + 1 == done.size() ? "-u:launchgame" : "-u:nolaunchgame");
    }
    return pf::StartProgram(path, args, "");
}

extern "C" int32_t DownloadPatch(pf::Window owner, const char* product, double installed_version) {
    // The state of a call starts afresh (a reload of the library need not clear it); the
    // messages, the start server and the installed version last as long as the library.
    double installed = g_updater.installed;
    g_updater = UpdaterState{};
    g_updater.installed = installed;
    g_updater.download_dir = pf::UserDataDirectory() + "/downloads";

    pf::Window own = nullptr;
    if (!owner) {
        own = CreateUpdateWindow();
        owner = own;
    }
    if (product) g_updater.product.assign(product, strnlen(product, 256));
    if (installed_version > 0) g_updater.installed = installed_version;

    int32_t result = 0;
    if (!ReadVersionInfo()) {
        pf::ShowMessageBox(owner, "Could not get info from Version.txt.", "Internal Error",
                           pf::MB_OK_ONLY | pf::MB_ICON_HAND);
    } else if (g_updater.info.first_needed < static_cast<int>(g_updater.info.patches.size())) {
        // (When nothing is newer the call ends here, before any dialog.)
        if (!g_messages_read && !LoadUpdateMessages(g_messages, "update.txt", kMessageCount))
            pf::ShowMessageBox(owner, "Could not read update.txt.", "Internal Error",
                               pf::MB_OK_ONLY | pf::MB_ICON_HAND);
        // A hidden cursor is shown for the dialogs (and hidden again after them).
        int shown = 1;
        int count = pf::ShowCursor(true);
        while (count < 0) {
            count = pf::ShowCursor(true);
            ++shown;
        }
        if (shown == 1 && count >= 1) {  // it was showing already
            pf::ShowCursor(false);
            shown = 0;
        }

        g_updater.current = g_updater.info.first_needed;
        const int servers = static_cast<int>(g_updater.info.servers.size());
        bool ended = false;
        while (g_updater.server_attempts < servers) {
            intptr_t r = RunDownloadDialog(owner);
            if (r == kResultDownloaded) {
                ++g_updater.current;
                if (g_updater.current >= static_cast<int>(g_updater.info.patches.size())) {
                    result = StartPatchLauncher();
                    ended = true;
                    break;
                }
                g_updater.server_attempts = 0;
                continue;
            }
            if (TryAgainDialog(owner) != kResultRetry) {
                ended = true;
                break;
            }
        }
        if (!ended) pf::ShowMessageBox(owner, g_messages[4].c_str(), "", pf::MB_OK_ONLY);
        for (int i = 0; i < shown; ++i) pf::ShowCursor(false);
    }
    if (own) pf::DestroyMainWindow();
    g_updater.info = VersionInfo{};
    g_updater.server_attempts = 0;
    return result;
}
