// The session layer on the loopback address: one process per player (the layer holds one
// session per process), the test process opening the session and forked children joining it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/netplay.h"

namespace {

TEST(NetSpec, Forms) {
    struct Case {
        const char* text;
        bool ok;
        bool host;
        const char* address;
        int port;
        int players;
    } cases[] = {
        {"host:4000:2", true, true, "", 4000, 2},
        {"host:65535:8", true, true, "", 65535, 8},
        {"join:127.0.0.1:4000", true, false, "127.0.0.1", 4000, 0},
        {"join:localhost:1", true, false, "localhost", 1, 0},
        {"host:4000:1", false, false, "", 0, 0},   // a lone player is no session
        {"host:4000:9", false, false, "", 0, 0},   // past the 8-entry tables
        {"host:0:2", false, false, "", 0, 0},
        {"host:70000:2", false, false, "", 0, 0},
        {"host:4000", false, false, "", 0, 0},
        {"join::4000", false, false, "", 0, 0},
        {"join:127.0.0.1:x", false, false, "", 0, 0},
        {"serve:1:2", false, false, "", 0, 0},
        {"", false, false, "", 0, 0},
    };
    for (const Case& c : cases) {
        pf::NetSpec spec;
        std::string error;
        bool ok = pf::ParseNetSpec(c.text, &spec, &error);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (!ok) {
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(spec.host, c.host) << c.text;
        EXPECT_EQ(spec.address, c.address) << c.text;
        EXPECT_EQ(spec.port, c.port) << c.text;
        EXPECT_EQ(spec.players, c.players) << c.text;
    }
}

uint16_t U16(const uint8_t* r, size_t at) {
    return uint16_t(r[at] | r[at + 1] << 8);
}

// Waits up to two seconds for a message; returns its bytes, or "" when none came.
std::string Receive(uint16_t* from) {
    for (int i = 0; i < 1000; ++i) {
        uint8_t buf[256];
        uint32_t len = sizeof buf;
        uint16_t to = 0;
        if (pf::dpReceive(1, from, &to, 0, buf, &len) == 0) return std::string(reinterpret_cast<char*>(buf), len);
        usleep(2000);
    }
    return "";
}

// A joiner: checks its record, answers what the opener sends, says hello to every other player,
// then stays until the opener tells it to leave. Exit status 0 = every check held.
int Joiner(uint16_t port) {
    pf::NetSpec spec;
    std::string error;
    if (!pf::ParseNetSpec("join:127.0.0.1:" + std::to_string(port), &spec, &error)) return 10;
    uint8_t rec[pf::NS_SIZE];
    if (!pf::OpenNetSession(spec, 10000, rec, &error)) return 11;
    uint16_t own = U16(rec, 4);
    if (rec[6] != 3 || U16(rec, 10) != 1 || U16(rec, 16) != 64001) return 12;
    if (own != 2 && own != 3) return 13;
    if (pf::dpNumPlayers(1) != 3) return 14;
    std::string hi = "HI" + std::string(1, char('0' + own));
    pf::dpSend(1, own, 0, 1, hi.data(), uint32_t(hi.size()));
    int heard = 0;
    for (;;) {
        uint16_t from = 0;
        std::string m = Receive(&from);
        if (m.empty()) return 15;
        if (m.rfind("HI", 0) == 0) {
            if (m.size() != 3 || m[2] - '0' != from || from == own) return 16;
            ++heard;
        } else if (m == "BYE") {
            break;
        } else if (m.rfind("TO", 0) == 0) {
            if (m[2] - '0' != own) return 17;  // a directed message reached someone else
            pf::dpSend(1, own, 1, 1, "OK", 2);
        }
    }
    // The other joiner's greeting came, and the opener's.
    if (heard != 2) return 18;
    pf::CloseNetSession();
    return 0;
}

int g_enumerated = 0;
int32_t NotePlayer(uint16_t id, const char* name, uint32_t, uint32_t) {
    if (name && name[0] && id >= 1 && id <= 3) ++g_enumerated;
    return 1;
}

TEST(NetSession, ThreePlayersOnLoopback) {
    const uint16_t port = uint16_t(20000 + getpid() % 20000);
    pid_t kids[2];
    for (pid_t& k : kids) {
        k = fork();
        ASSERT_GE(k, 0);
        if (k == 0) _exit(Joiner(port));
    }
    pf::NetSpec spec;
    std::string error;
    ASSERT_TRUE(pf::ParseNetSpec("host:" + std::to_string(port) + ":3", &spec, &error)) << error;
    uint8_t rec[pf::NS_SIZE];
    std::memset(rec, 0xAA, sizeof rec);
    ASSERT_TRUE(pf::OpenNetSession(spec, 10000, rec, &error)) << error;
    EXPECT_EQ(rec[0] | rec[1] << 8 | rec[2] << 16 | rec[3] << 24, 1) << "handle";
    EXPECT_EQ(U16(rec, 4), 1) << "the opener holds the lowest id";
    EXPECT_EQ(rec[6], 3);
    EXPECT_EQ(U16(rec, 10), 1);
    EXPECT_EQ(U16(rec, 12), 2);
    EXPECT_EQ(U16(rec, 14), 3);
    for (size_t i = 16; i < 26; i += 2) EXPECT_EQ(U16(rec, i), 64001) << "id slot at byte " << i;
    for (size_t i = 26; i < 54; ++i) EXPECT_EQ(rec[i], 0) << "undescribed byte " << i;
    EXPECT_STREQ(reinterpret_cast<char*>(rec + 58), "Ironstride");

    pf::dpSend(1, 1, 0, 1, "HI1", 3);
    int heard = 0;
    while (heard < 2) {
        uint16_t from = 0;
        std::string m = Receive(&from);
        ASSERT_FALSE(m.empty()) << "a greeting did not arrive";
        EXPECT_EQ(m.size(), 3u);
        EXPECT_EQ(m[2] - '0', from);
        ++heard;
    }
    // A directed message reaches only its addressee, which answers.
    pf::dpSend(1, 1, 3, 1, "TO3", 3);
    uint16_t from = 0;
    EXPECT_EQ(Receive(&from), "OK");
    EXPECT_EQ(from, 3);
    g_enumerated = 0;
    pf::dpEnumPlayers(1, 0, &NotePlayer, 0, 0);
    EXPECT_EQ(g_enumerated, 3);

    pf::dpSend(1, 1, 0, 1, "BYE", 3);
    // Each departure comes as a "d2" notice from source 0 naming the id that left.
    int left = 0;
    while (left < 2) {
        std::string m = Receive(&from);
        ASSERT_EQ(m.size(), 4u) << "no departure notice";
        EXPECT_EQ(from, 0);
        EXPECT_EQ(m.substr(0, 2), "d2");
        uint16_t id = uint16_t(uint8_t(m[2]) | uint8_t(m[3]) << 8);
        EXPECT_TRUE(id == 2 || id == 3) << id;
        ++left;
    }
    EXPECT_EQ(pf::dpNumPlayers(1), 1);
    for (pid_t k : kids) {
        int status = 0;
        waitpid(k, &status, 0);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "joiner check failed (see Joiner for the code)";
    }
    pf::CloseNetSession();
    EXPECT_EQ(pf::dpNumPlayers(1), 0) << "a closed session still answers";
}

TEST(NetSession, NobodyJoinsInTime) {
    pf::NetSpec spec;
    std::string error;
    ASSERT_TRUE(pf::ParseNetSpec("host:" + std::to_string(20000 + (getpid() + 7) % 20000) + ":2", &spec, &error));
    uint8_t rec[pf::NS_SIZE];
    EXPECT_FALSE(pf::OpenNetSession(spec, 200, rec, &error));
    EXPECT_FALSE(error.empty());
    uint8_t buf[8];
    uint32_t len = sizeof buf;
    EXPECT_EQ(pf::dpReceive(1, nullptr, nullptr, 0, buf, &len), pf::kNetNothing);
}

}  // namespace
